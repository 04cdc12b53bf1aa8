// The package installed on the test's own machine, as `printhost install` leaves it.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "installer/installer.h"
#include "temp_machine.h"

namespace graphics_driver_test {

inline void InstallPackage() {
    std::string error;
    ASSERT_TRUE(installer::InitMachine(error)) << error;
    std::ostringstream log;
    ASSERT_TRUE(installer::Install({testing_support::BuildBinDir(), "RT310VE"}, log, error)) << error;
}

}  // namespace graphics_driver_test
