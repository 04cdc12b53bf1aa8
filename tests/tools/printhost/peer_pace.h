// The simulated printer's pace changed while it runs, so that a test holds a job on the
// printer (a sheet time no test waits for) for as long as it must catch the job printing,
// and lets it go on once it has.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "peer/control.h"

namespace printhost_test {

// The time each sheet takes from now on, also the sheet the printer prints now.
inline void SetSheetTime(const std::filesystem::path& peerFolder, const std::string& ms) {
    const auto reply = peer::SendCommand(peerFolder, {"sheet-time", ms}, std::chrono::seconds(30));
    ASSERT_TRUE(reply && reply->rfind("ok: ", 0) == 0) << (reply ? *reply : std::string("no answer"));
}

}  // namespace printhost_test
