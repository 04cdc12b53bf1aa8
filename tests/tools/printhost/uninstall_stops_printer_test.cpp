// printhost uninstall with the simulated printer running: once the removal has gone ahead,
// the machine's printers of the model are stopped, saying so, and none is left running
// afterwards; a removal answered No, or refused because a printer still has a job (queued,
// held at the port, or taken and left there when the printer was switched off), leaves the
// printer, the driver and the job as they were.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "peer/control.h"
#include "pictures/picture_io.h"
#include "run_printhost.h"
#include "temp_machine.h"

namespace {

// Whether the process is gone (or only a zombie) within a few seconds: its lock goes just
// before it ends.
bool Ended(int pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t paren = text.rfind(')');
        if (!stat || paren == std::string::npos || text.compare(paren, 3, ") Z") == 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class UninstallStopsPrinterTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        files = machine.root() / "files";
        std::filesystem::create_directories(files);
        peerFolder = machine.Host("C:\\PrinterPeer\\RT310VEUSB001");
        for (const auto& args : std::vector<std::vector<std::string>>{{"init"}, {"install"}}) {
            auto run = Ph(args);
            ASSERT_EQ(run.code, 0) << run.err;
        }
    }
    // A peer left by a failed run is not ours to keep.
    void TearDown() override {
        if (auto pid = peer::RunningPeer(peerFolder)) ::kill(*pid, SIGKILL);
    }
    printhost_test::RunResult Ph(const std::vector<std::string>& args) { return printhost_test::Run(args, files); }

    std::filesystem::path files, peerFolder;
};

TEST_F(UninstallStopsPrinterTest, TheRunningPrinterIsStoppedOnceRemoved) {
    auto start = Ph({"peer", "start", "--sheet-time", "0"});
    ASSERT_EQ(start.code, 0) << start.err;
    const auto pid = peer::RunningPeer(peerFolder);
    ASSERT_TRUE(pid);

    auto uninstall = Ph({"uninstall", "--yes"});
    EXPECT_EQ(uninstall.code, 0) << uninstall.out << uninstall.err;
    const std::string said = "Stopping the simulated printer of \"RT-310 Series\" (port USB001, pid " +
                             std::to_string(*pid) + ") ... stopped\nRemoved the ";
    EXPECT_NE(uninstall.out.find(said), std::string::npos) << uninstall.out;
    EXPECT_LT(uninstall.out.find("Running "), uninstall.out.find(said)) << "stopped once the removal went ahead";
    EXPECT_NE(uninstall.out.find("Removed the Qelo RT-310 Series Printer Driver."), std::string::npos)
        << uninstall.out;
    EXPECT_FALSE(peer::RunningPeer(peerFolder));

    // Nothing is left for peer stop.
    auto stop = Ph({"peer", "stop"});
    EXPECT_EQ(stop.code, 1) << stop.out;
    EXPECT_FALSE(peer::RunningPeer(peerFolder));
    EXPECT_TRUE(Ended(*pid));
}

// A printer that does not answer (its process halted) is named as still running, with how to
// stop it, and the package is removed all the same.
TEST_F(UninstallStopsPrinterTest, APrinterThatDoesNotStopIsNamed) {
    auto start = Ph({"peer", "start", "--sheet-time", "0"});
    ASSERT_EQ(start.code, 0) << start.err;
    const auto pid = peer::RunningPeer(peerFolder);
    ASSERT_TRUE(pid);
    ASSERT_EQ(::kill(*pid, SIGSTOP), 0);

    auto uninstall = Ph({"uninstall", "--yes"});
    ::kill(*pid, SIGCONT);  // the signal that was to end it is taken now
    EXPECT_EQ(uninstall.code, 0) << uninstall.out << uninstall.err;
    EXPECT_NE(uninstall.out.find("(port USB001, pid " + std::to_string(*pid) + ") ... not stopped\n"),
              std::string::npos)
        << uninstall.out;
    EXPECT_NE(uninstall.err.find("printhost uninstall: the simulated printer of \"RT-310 Series\" still runs (pid " +
                                 std::to_string(*pid) +
                                 "); stop it with \"printhost peer stop --printer RT-310 Series\""),
              std::string::npos)
        << uninstall.err;
    EXPECT_NE(uninstall.out.find("Removed the Qelo RT-310 Series Printer Driver."), std::string::npos)
        << uninstall.out;
    EXPECT_TRUE(Ended(*pid));
}

TEST_F(UninstallStopsPrinterTest, AnsweredNoKeepsThePrinterRunning) {
    auto start = Ph({"peer", "start", "--sheet-time", "0"});
    ASSERT_EQ(start.code, 0) << start.err;
    const auto pid = peer::RunningPeer(peerFolder);
    ASSERT_TRUE(pid);
    auto uninstall = printhost_test::Run({"uninstall"}, files, std::string("n\n"));
    EXPECT_EQ(uninstall.code, 0) << uninstall.out << uninstall.err;
    EXPECT_NE(uninstall.out.find("Nothing was removed: the answer was No.\n"), std::string::npos) << uninstall.out;
    EXPECT_EQ(uninstall.out.find("Stopping"), std::string::npos) << uninstall.out;
    EXPECT_EQ(peer::RunningPeer(peerFolder), pid);
    EXPECT_EQ(Ph({"peer", "stop"}).code, 0);
}

// A printer with a job the uninstaller counts: message 108, the printer, its driver and the
// job stay, the printer runs on as it was, and printhost says why and fails.
struct JobAtThePortCase {
    const char* name;
    const char* faultAtSheet;  // the jam strikes before this sheet ("" : before the job is taken)
    bool switchedOff;          // the printer is switched off before the uninstall
};

class UninstallJobAtThePortTest : public UninstallStopsPrinterTest,
                                  public testing::WithParamInterface<JobAtThePortCase> {};

TEST_P(UninstallJobAtThePortTest, KeepsPrinterDriverAndJob) {
    const JobAtThePortCase& c = GetParam();
    auto start = Ph({"peer", "start", "--sheet-time", "0"});
    ASSERT_EQ(start.code, 0) << start.err;
    std::vector<std::string> fault{"peer", "fault", "jam"};
    if (*c.faultAtSheet) fault.insert(fault.end(), {"--at-sheet", c.faultAtSheet});
    ASSERT_EQ(Ph(fault).code, 0);
    const std::filesystem::path picture = files / "photo.png";
    {
        pictures::Picture p;
        std::string error;
        ASSERT_TRUE(pictures::MakePicture(400, 300, p, error)) << error;
        std::fill(p.bits.begin(), p.bits.end(), 90);
        ASSERT_TRUE(pictures::WritePng(picture, pictures::ViewOf(p), error)) << error;
    }
    std::vector<std::string> print{"print", picture.string()};
    if (*c.faultAtSheet) print.push_back(picture.string());
    auto printed = Ph(print);
    ASSERT_EQ(printed.code, 0) << printed.out << printed.err;
    const std::filesystem::path port = machine.Host("C:\\Ports\\USB001");
    auto portJobs = [&] {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(port, ec)) n += e.path().extension() == ".prn";
        return n;
    };
    ASSERT_EQ(portJobs(), 1u) << printed.out;
    if (c.switchedOff) {
        ASSERT_EQ(Ph({"peer", "stop"}).code, 0);
    }
    const auto pid = peer::RunningPeer(peerFolder);

    auto uninstall = Ph({"uninstall", "--yes"});
    EXPECT_NE(uninstall.code, 0) << uninstall.out << uninstall.err;
    EXPECT_NE(uninstall.out.find("Setup Error: Qelo RT-310 Series Printer Driver is under use."), std::string::npos)
        << uninstall.out;
    EXPECT_NE(uninstall.err.find("\"RT-310 Series\" has 1 job (queued or waiting at the port"), std::string::npos)
        << uninstall.err;
    EXPECT_EQ(uninstall.out.find("Removed the"), std::string::npos) << uninstall.out;
    EXPECT_EQ(uninstall.out.find("Stopping"), std::string::npos) << uninstall.out;
    EXPECT_EQ(peer::RunningPeer(peerFolder), pid) << "the printer is as it was";
    EXPECT_NE(Ph({"printers"}).out.find("RT-310 Series"), std::string::npos);
    EXPECT_EQ(portJobs(), 1u);
    EXPECT_NE(Ph({"jobs"}).out.find("RT-310 Series-"), std::string::npos);
    if (pid) {
        EXPECT_EQ(Ph({"peer", "stop"}).code, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, UninstallJobAtThePortTest,
                         testing::Values(JobAtThePortCase{"HeldBeforeTaken", "", false},
                                         JobAtThePortCase{"HeldBeforeTakenPrinterOff", "", true},
                                         JobAtThePortCase{"TakenThenPrinterOff", "2", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
