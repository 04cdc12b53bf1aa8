// printhost's "peer" command, run as a program: start in the background (and a second start
// refused), status, faults and behaviours, clear, stop; bad command lines change nothing.
#include <gtest/gtest.h>

#include "peer_fixture.h"

namespace peer_test {
namespace {

struct DriverRun {
    int code = -1;
    std::string err;
    std::string out;
};

class PeerCommandTest : public PeerTest {
protected:
    // A peer that printhost started in the background is no child of ours: it is stopped here.
    void TearDown() override {
        if (auto pid = peer::RunningPeer(id.peerFolder)) {
            peer::SendCommand(id.peerFolder, {"stop"}, std::chrono::milliseconds(5000));
            if (!Eventually([&] { return !peer::RunningPeer(id.peerFolder); }, std::chrono::milliseconds(10000)))
                ::kill(*pid, SIGKILL);
        }
        PeerTest::TearDown();
    }
    DriverRun Printhost(const std::vector<std::string>& words) {
        Child child;
        const fs::path err = scratch / "driver.err", out = scratch / "driver.out";
        EXPECT_TRUE(child.Spawn(testing_support::BuildBinDir() / "printhost", words, err, out));
        DriverRun run;
        run.code = child.Wait(std::chrono::milliseconds(30000));
        run.err = Slurp(err);
        run.out = Slurp(out);
        return run;
    }
    fs::path Photo() {
        const fs::path photo = scratch / "photo.jpg";
        if (fs::exists(photo)) return photo;
        Child maker;
        EXPECT_TRUE(
            maker.Spawn(testing_support::BuildBinDir() / "make_sample_photo", {photo.string()}, scratch / "m.err"));
        EXPECT_EQ(maker.Wait(std::chrono::milliseconds(30000)), 0);
        return photo;
    }
    // Whether `peer status` comes to say every one of `lines`.
    bool StatusSays(const std::vector<std::string>& lines, std::string& said) {
        return Eventually([&] {
            DriverRun run = Peer({"status"});
            said = run.out + run.err;
            for (const auto& line : lines)
                if (run.out.find(line) == std::string::npos) return false;
            return run.code == 0;
        });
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

    // Starting a printer that is on leaves it on, as asked, as stopping one that is off does;
    // what it holds stays, which is said when the start asked for other media.
    const std::string on = "is already on (pid " + std::to_string(*pid) + ")";
    DriverRun again = Peer({"start"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find(on + "\n"), std::string::npos) << again.out;
    DriverRun otherMedia = Peer({"start", "--media", "6x8"});
    EXPECT_EQ(otherMedia.code, 0) << otherMedia.err;
    EXPECT_NE(otherMedia.out.find(on + "; it keeps what it holds"), std::string::npos) << otherMedia.out;
    EXPECT_EQ(peer::RunningPeer(id.peerFolder), pid);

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
        {"a sheet below the first", {"fault", "jam", "--at-sheet", "0"}, 2, 0},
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
    EXPECT_EQ(stopAgain.code, 0) << "stopping a printer that is off leaves it off, as asked";
    EXPECT_EQ(stopAgain.out, "\"RT-310 Series\" is already off\n");
    EXPECT_EQ(stopAgain.err, "");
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
        {"ribbon above its most", {"start", "--ribbon", "65536"}, 2, ""},
        {"sheets above their most", {"start", "--sheets", "1000001"}, 2, ""},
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

// print --copies 2: two sheets in the tray, one a copy, and the printer's counters moved by 2.
TEST_F(PeerCommandTest, CopiesArePrintedAsSheetsAndCounted) {
    ASSERT_EQ(Peer({"start", "--sheet-time", "0", "--media", "4x6"}).code, 0);
    DriverRun print = Printhost({"print", "--copies", "2", "--paper", "4x6", Photo().string()});
    ASSERT_EQ(print.code, 0) << print.err;
    std::string said;
    EXPECT_TRUE(StatusSays({"prints: 2 (head 2)\n", "(2 sheets, each named JOB-PAGE-COPY.png)\n",
                            "  000001-001-1.png\n  000001-001-2.png\n", "jobs at the port: 0\n"},
                           said))
        << said;
    EXPECT_EQ(TrayCount(), 2u);
}

// A jam before the second of three copies: status shows it in words with the job's progress;
// once cleared, the last two copies print, and the counters moved by 3.
TEST_F(PeerCommandTest, AJamDuringTheCopiesIsClearedAndTheRestPrint) {
    ASSERT_EQ(Peer({"start", "--sheet-time", "0", "--media", "4x6"}).code, 0);
    ASSERT_EQ(Peer({"fault", "jam", "--at-sheet", "2"}).code, 0);
    DriverRun print = Printhost({"print", "--copies", "3", "--paper", "4x6", Photo().string()});
    ASSERT_EQ(print.code, 0) << print.err;
    std::string said;
    EXPECT_TRUE(StatusSays({"state: Paper jam (status 258)\n",
                            "  000001.prn: printing, 1 of 3 sheets done, next page 1, copy 2 of 3\n",
                            "(1 sheet, each named JOB-PAGE-COPY.png)\n"},
                           said))
        << said;
    ASSERT_EQ(Peer({"clear"}).code, 0);
    EXPECT_TRUE(StatusSays({"state: Ready (status 0)\n", "prints: 3 (head 3)\n", "jobs at the port: 0\n",
                            "  000001-001-1.png\n  000001-001-2.png\n  000001-001-3.png\n"},
                           said))
        << said;
    EXPECT_EQ(TrayCount(), 3u);
}

// peer status in words: the state by the status code's own text, the medium by its name,
// and "off" without a running printer, with the jobs waiting at the port, in the order they
// were sent, with their sheets.
TEST_F(PeerCommandTest, StatusSpeaksWords) {
    const fs::path twoPages = MakeJobFile(2), twoCopies = MakeJobFile(1, kPaper4x6, 2);
    const struct {
        const char* name;
        std::vector<std::string> start;
        std::vector<std::string> fault;
        std::vector<std::string> says;
    } kCases[] = {
        {"ready", {"--media", "4x6", "--sheets", "40"}, {},
         {"state: Ready (status 0)\n", "media: 4x6 media, 40 sheets loaded\n", "prints: 0 (head 0)\n"}},
        {"cover open, no media", {"--media", "none"}, {"fault", "door-open"},
         {"state: Cover open (status 263)\n", "media: No media, 100 sheets loaded\n"}},
        {"paper end on 5x7", {"--media", "5x7"}, {"fault", "paper-end"},
         {"state: Paper end (status 267)\n", "media: 5x7 media, "}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> start{"start", "--sheet-time", "0"};
        start.insert(start.end(), c.start.begin(), c.start.end());
        ASSERT_EQ(Peer(start).code, 0);
        if (!c.fault.empty()) {
            ASSERT_EQ(Peer(c.fault).code, 0);
        }
        std::string said;
        EXPECT_TRUE(StatusSays(c.says, said)) << said;
        for (const char* name : {"status_text", "total_print", "pending_fault", "status block"})
            EXPECT_EQ(said.find(name), std::string::npos) << name << " in\n" << said;
        ASSERT_EQ(Peer({"stop"}).code, 0);
    }

    Deliver(twoCopies, 1000000);
    Deliver(twoPages, 999999);
    DriverRun off = Peer({"status"});
    EXPECT_EQ(off.code, 0) << off.err;
    EXPECT_NE(off.out.find("state: off"), std::string::npos) << off.out;
    EXPECT_NE(off.out.find("jobs at the port: 2\n  999999.prn: 2 sheets waiting\n"
                           "  1000000.prn: 2 sheets waiting (1 page, 2 copies)\n"),
              std::string::npos)
        << off.out;
    for (const char* name : {"(status ", "media:", "status block"})
        EXPECT_EQ(off.out.find(name), std::string::npos) << name << " in\n" << off.out;
}

// The printer belongs to its port: with its queue deleted it still runs, and peer status and
// peer stop find it by the machine's record of running printers.
TEST_F(PeerCommandTest, StopFindsThePrinterWhenItsQueueIsGone) {
    ASSERT_EQ(Peer({"start", "--sheet-time", "0"}).code, 0);
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(kPrinter, &printer, &all));
    ASSERT_TRUE(DeletePrinter(printer));
    ClosePrinter(printer);
    ASSERT_FALSE(OpenPrinterW(kPrinter, &printer, nullptr));
    ASSERT_TRUE(peer::RunningPeer(id.peerFolder));

    DriverRun status = Peer({"status"});
    EXPECT_EQ(status.code, 0) << status.err;
    EXPECT_NE(status.out.find("printer: RT-310 Series (port USB001)\nstate: Ready"), std::string::npos) << status.out;
    DriverRun stop = Peer({"stop"});
    EXPECT_EQ(stop.code, 0) << stop.err;
    EXPECT_FALSE(peer::RunningPeer(id.peerFolder));
    EXPECT_EQ(Peer({"stop"}).code, 1);
}

}  // namespace
}  // namespace peer_test
