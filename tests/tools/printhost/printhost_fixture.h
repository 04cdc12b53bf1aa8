// A test machine with the built package installed through the printhost program, and
// pictures and job files to print and decode.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jobdecode/jobdecode.h"
#include "pictures/picture_io.h"
#include "run_printhost.h"
#include "temp_machine.h"

namespace printhost_test {

class InstalledPackageTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        files = machine.root() / "files";
        std::filesystem::create_directories(files);
        auto init = Ph({"init"});
        ASSERT_EQ(init.code, 0) << init.err;
        auto install = Ph({"install"});  // the package beside the program: this build's
        ASSERT_EQ(install.code, 0) << install.err;
    }
    RunResult Ph(const std::vector<std::string>& args) { return printhost_test::Run(args, files); }

    // A picture of one grey level, written as PNG.
    std::filesystem::path Picture(const std::string& name, uint32_t width, uint32_t height, uint8_t grey = 90) {
        pictures::Picture p;
        std::string error;
        EXPECT_TRUE(pictures::MakePicture(width, height, p, error)) << error;
        std::fill(p.bits.begin(), p.bits.end(), grey);
        EXPECT_TRUE(pictures::WritePng(files / name, pictures::ViewOf(p), error)) << error;
        return files / name;
    }

    // The job files the port received, oldest first.
    std::vector<std::filesystem::path> PortJobs() const {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(machine.Host("C:\\Ports\\USB001"), ec))
            if (e.path().extension() == ".prn") out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::vector<uint8_t> Bytes(const std::filesystem::path& file) {
        std::string text = Slurp(file);
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    std::filesystem::path files;
};

// The installed package with its printer switched on by the test (4x6 loaded, each sheet out
// at once) and off again at the test's end, for prints that share split-screen sheets.
class SplitScreenPrinterTest : public InstalledPackageTest {
protected:
    void TearDown() override {
        if (peerStarted) Ph({"peer", "stop"});
    }
    void StartPeer() {
        auto start = Ph({"peer", "start", "--sheet-time", "0", "--media", "4x6"});
        ASSERT_EQ(start.code, 0) << start.out << start.err;
        peerStarted = true;
    }
    // The value `options --list` shows for a setting ("Pictures = \"Off\"" gives Off).
    std::string Listed(const std::string& setting) {
        const std::string list = Ph({"options", "--list"}).out;
        const std::string key = "  " + setting + " = \"";
        const size_t at = list.find(key);
        if (at == std::string::npos) return "(not listed)";
        const size_t from = at + key.size();
        return list.substr(from, list.find('"', from) - from);
    }
    bool peerStarted = false;
};

// "RT-310 Series-N", as print names the job in its request line ("" when it names none).
inline std::string RequestId(const std::string& out) {
    const std::string head = "request id is ";
    const size_t at = out.find(head);
    if (at == std::string::npos) return "";
    return out.substr(at + head.size(), out.find(' ', out.find("Series-", at)) - at - head.size());
}

// The share of a page's raster that is paper white.
inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline double WhiteShare(const jobdecode::Page& page) {
    if (page.raster.empty()) return 1.0;
    size_t white = std::count_if(page.raster.begin(), page.raster.end(), [](uint8_t v) { return v >= 250; });
    return static_cast<double>(white) / static_cast<double>(page.raster.size());
}

}  // namespace printhost_test
