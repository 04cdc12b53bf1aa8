// printhost uninstall with the simulated printer running: the machine's printers of the model
// are stopped first, saying so, and none is left running afterwards.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "peer/control.h"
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

TEST_F(UninstallStopsPrinterTest, TheRunningPrinterIsStoppedFirst) {
    auto start = Ph({"peer", "start", "--sheet-time", "0"});
    ASSERT_EQ(start.code, 0) << start.err;
    const auto pid = peer::RunningPeer(peerFolder);
    ASSERT_TRUE(pid);

    auto uninstall = Ph({"uninstall", "--yes"});
    EXPECT_EQ(uninstall.code, 0) << uninstall.out << uninstall.err;
    const std::string said = "Stopping the simulated printer of \"RT-310 Series\" (port USB001, pid " +
                             std::to_string(*pid) + ") ... stopped\nRunning ";
    EXPECT_NE(uninstall.out.find(said), std::string::npos) << uninstall.out;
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

}  // namespace
