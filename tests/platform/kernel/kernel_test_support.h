// Helpers of the kernel tests.
#pragma once

#include <string>

#include "temp_machine.h"
#include "windows.h"

namespace kernel_test {

// Copies a built file (from the build's bin folder) to a Windows path of the machine.
void Install(const testing_support::TempMachine& machine, const std::string& builtName,
             const std::string& windowsPath);

// A name no other test (or test run) uses.
std::u16string UniqueName(const std::u16string& stem);

// Reads a text file of the machine as UTF-16.
std::u16string ReadText(const testing_support::TempMachine& machine, const std::string& windowsPath);

}  // namespace kernel_test
