// printhost's "peer" command, run as a program: start in the background (and a second start
// refused), status, faults and behaviours, clear, stop; bad command lines change nothing.
#include <gtest/gtest.h>

#include "peer_fixture.h"

namespace peer_test {
namespace {

struct DriverRun {
    int code = -1;
    std::string err;
};

class PeerCommandTest : public PeerTest {
protected:
    DriverRun Printhost(const std::vector<std::string>& words) {
        Child child;
        const fs::path err = scratch / "driver.err";
        EXPECT_TRUE(child.Spawn(testing_support::BuildBinDir() / "printhost", words, err));
        DriverRun run;
        run.code = child.Wait(std::chrono::milliseconds(30000));
        run.err = Slurp(err);
        return run;
    }
    DriverRun Peer(const std::vector<std::string>& args) {
        std::vector<std::string> words{"peer"};
        words.insert(words.end(), args.begin(), args.end());
        return Printhost(words);
    }
};

TEST_F(PeerCommandTest, StartStatusFaultClearStop) {
    DriverRun start = Peer({"start", "--sheet-time", "0", "--media", "4x6"});
    ASSERT_EQ(start.code, 0) << start.err;
    auto pid = peer::RunningPeer(id.peerFolder);
    ASSERT_TRUE(pid);

    DriverRun again = Peer({"start"});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("already runs"), std::string::npos) << again.err;

    const struct {
        const char* name;
        std::vector<std::string> args;
        int code;
        DWORD status;  // "PRINTER STATUS" afterwards
    } kSteps[] = {
        {"status", {"status"}, 0, 0},
        {"a fault", {"fault", "door-open"}, 0, 263},
        {"an unknown fault", {"fault", "flood"}, 2, 263},
        {"an armed fault", {"fault", "jam", "--at-sheet", "2"}, 0, 263},
        {"a behaviour", {"fault", "busy", "--count", "2"}, 0, 263},
        {"clear", {"clear"}, 0, 0},
        {"a bad option", {"fault", "jam", "--at-sheet", "zero"}, 2, 0},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.name);
        DriverRun run = Peer(s.args);
        EXPECT_EQ(run.code, s.code) << run.err;
        EXPECT_TRUE(StatusBecomes(s.status));
    }
    EXPECT_EQ(peer::ReadState(id.peerFolder)["pending_fault"], "none");

    DriverRun stop = Peer({"stop"});
    EXPECT_EQ(stop.code, 0) << stop.err;
    EXPECT_FALSE(peer::RunningPeer(id.peerFolder));
    DriverRun stopAgain = Peer({"stop"});
    EXPECT_EQ(stopAgain.code, 1);
    EXPECT_NE(stopAgain.err.find("no peer runs"), std::string::npos);
}

TEST_F(PeerCommandTest, BadStartsSayWhy) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* says;
    } kCases[] = {
        {"unknown media", {"start", "--media", "A0"}, 2, "unknown media"},
        {"unknown printer", {"start", "--printer", "Nobody"}, 1, "no printer named"},
        {"bad sheet time", {"start", "--sheet-time", "-5"}, 2, ""},
        {"no subcommand", {}, 2, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        DriverRun run = Peer(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(peer::RunningPeer(id.peerFolder));
    }
}

// A page the driver refuses because the mounted medium does not fit the paper: printhost
// says why (from the status block's bit), and the same picture on the mounted paper prints.
TEST_F(PeerCommandTest, PrintOnAPaperThePrinterHasNotMountedSaysSo) {
    DriverRun start = Peer({"start", "--sheet-time", "0", "--media", "4x6"});
    ASSERT_EQ(start.code, 0) << start.err;
    const fs::path photo = scratch / "photo.jpg";
    Child maker;
    ASSERT_TRUE(maker.Spawn(testing_support::BuildBinDir() / "make_sample_photo", {photo.string()}, scratch / "m.err"));
    ASSERT_EQ(maker.Wait(std::chrono::milliseconds(30000)), 0);

    DriverRun refused = Printhost({"print", "--paper", "6x8", photo.string()});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("mounted medium does not fit the paper"), std::string::npos) << refused.err;
    DriverRun printed = Printhost({"print", "--paper", "4x6", photo.string()});
    EXPECT_EQ(printed.code, 0) << printed.err;
    EXPECT_EQ(printed.err.find("mounted medium"), std::string::npos) << printed.err;
    EXPECT_EQ(Peer({"stop"}).code, 0);
}

}  // namespace
}  // namespace peer_test
