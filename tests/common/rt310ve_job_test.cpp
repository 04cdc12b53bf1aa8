// The RT310VE model data as the installed driver uses it: the grey-balance kind and cut
// counts of the device modes it builds, the bordered 5x7 printed and decoded from the
// printer's port, and a damaged description refused wherever it is loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/description.h"
#include "common/devmode.h"
#include "common/devmode_ops.h"
#include "graphics_job/page_geometry.h"
#include "installer/installer.h"
#include "jobdecode/jobdecode.h"
#include "platform/clock.h"
#include "run_printhost.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

constexpr const char16_t* kPrinter = u"RT-310 Series";
constexpr const char* kDescriptionFile = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DAT";
constexpr const char16_t* kDescriptionPath = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DAT";
constexpr SHORT kPaper5x7Border = 534;
constexpr SHORT kPaper4x6Twice = 532;  // two 4x6 on a 6x8 sheet, one above the other
constexpr SHORT kPaper2x6Twice = 533;  // two 2x6 strips side by side on a 4x6 sheet

class Rt310veJob : public testing_support::MachineTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(installer::InitMachine(error)) << error;
        std::ostringstream log;
        ASSERT_TRUE(installer::Install({testing_support::BuildBinDir(), "RT310VE"}, log, error)) << error;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer_, &defaults));
        description_ = LoadDescriptionFile(kDescriptionPath);
        ASSERT_NE(description_, nullptr);
    }
    void TearDown() override {
        FreeDescription(description_);
        if (printer_) ClosePrinter(printer_);
    }

    // The printer's default device mode (its default settings file read over the model's
    // defaults), with the paper of a caller's device mode merged in when one is given.
    DriverDevMode DevMode(SHORT paper = 0) {
        DriverDevMode devmode{};
        EXPECT_TRUE(GetPrinterDefaultDevMode(&devmode, kPrinter, description_, printer_));
        if (paper) {
            DEVMODEW caller = devmode.dm;
            caller.dmDriverExtra = 0;
            caller.dmFields = DM_PAPERSIZE;
            caller.dmPaperSize = paper;
            EXPECT_TRUE(MergeDevMode(&devmode, &caller, description_, printer_));
        }
        return devmode;
    }

    jobdecode::Job Decoded(int job) {
        char name[32];
        std::snprintf(name, sizeof name, "%06d.prn", job);
        const std::string bytes = machine.ReadFile(std::string("C:\\Ports\\USB001\\") + name);
        jobdecode::Job decoded = jobdecode::Decode(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_TRUE(decoded.Ok()) << jobdecode::Describe(decoded);
        return decoded;
    }

    platform::VirtualClockScope clock;  // the status link's retries pass at once
    HANDLE printer_ = nullptr;
    PrinterDescription* description_ = nullptr;
};

TEST_F(Rt310veJob, DeviceModesCarryAGreyBalanceKindOfTheirRange) {
    for (SHORT paper : {SHORT(0), kPaper5x7Border, kPaper4x6Twice}) {
        const DriverDevMode devmode = DevMode(paper);
        EXPECT_EQ(devmode.priv.graybalance_type, 2) << paper;
    }
}

TEST_F(Rt310veJob, PapersCutApartGiveTheirPieces) {
    const struct {
        const char* name;
        SHORT paper;
        WORD pieces;
    } cases[] = {
        {"4x6 twice on 6x8", kPaper4x6Twice, 2},
        {"2x6 strips on 4x6", kPaper2x6Twice, 2},
        {"bordered 5x7, no layout", kPaper5x7Border, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DriverDevMode devmode = DevMode(c.paper);
        ASSERT_EQ(devmode.dm.dmPaperSize, c.paper);
        EXPECT_EQ(devmode.priv.cutcount_div, c.pieces);
        EXPECT_EQ(devmode.priv.cutcount_act, c.pieces);
        EXPECT_EQ((devmode.priv.flags & DMPF_LAYOUT_PAPER) != 0, c.pieces != 0);
    }
}

// The bordered 5x7 (1500 x 2100 pixels of paper, 3 mm = 35 pixels of margin all round): the
// page starts 35 pixels in and ends 35 pixels before the right and bottom edges; a page
// painted black all over comes out of the port as a 1430 x 2030 black sheet.
TEST_F(Rt310veJob, BorderedPaperPrintsInsideItsMargins) {
    const DriverDevMode devmode = DevMode(kPaper5x7Border);
    graphics_job::PageGeometry g;
    ASSERT_TRUE(graphics_job::ComputePageGeometry(&devmode, description_, &g));
    EXPECT_EQ(g.physWidth, 1500);
    EXPECT_EQ(g.physHeight, 2100);
    EXPECT_EQ(g.originX, 35);
    EXPECT_EQ(g.originY, 35);
    EXPECT_EQ(g.originX + g.pageWidth, g.physWidth - 35);
    EXPECT_EQ(g.originY + g.pageHeight, g.physHeight - 35);

    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
    ASSERT_NE(dc, nullptr) << GetLastError();
    const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    EXPECT_EQ(width, 1430);
    EXPECT_EQ(height, 2030);
    EXPECT_LE(GetDeviceCaps(dc, PHYSICALOFFSETX) + width, GetDeviceCaps(dc, PHYSICALWIDTH));
    EXPECT_LE(GetDeviceCaps(dc, PHYSICALOFFSETY) + height, GetDeviceCaps(dc, PHYSICALHEIGHT));
    DOCINFOW doc{sizeof(DOCINFOW), u"Bordered", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_TRUE(PatBlt(dc, 0, 0, width, height, BLACKNESS));
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));

    const jobdecode::Job decoded = Decoded(job);
    ASSERT_EQ(decoded.pages.size(), 1u);
    const jobdecode::Page& page = decoded.pages[0];
    EXPECT_EQ(page.width, 1430u);
    EXPECT_EQ(page.height, 2030u);
    EXPECT_EQ(page.drawing, (std::array<int32_t, 4>{0, 0, 1430, 2030}));
    ASSERT_EQ(page.raster.size(), size_t(1430) * 2030);
    EXPECT_EQ(size_t(std::count(page.raster.begin(), page.raster.end(), uint8_t(0))), page.raster.size());
}

// The installed description with byte 3872 set to 0 (the TONE option moved onto its node):
// neither the library's loader, nor a device context, nor `printhost print` takes it, and
// nothing crashes.
TEST_F(Rt310veJob, DamagedDescriptionIsRefusedWhereverItIsLoaded) {
    std::string file = machine.ReadFile(kDescriptionFile);
    ASSERT_GT(file.size(), 3872u);
    file[3872] = 0;
    machine.WriteFile(kDescriptionFile, file);

    SetLastError(0xDEAD);
    EXPECT_EQ(LoadDescriptionFile(kDescriptionPath), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    SetLastError(0xDEAD);
    EXPECT_EQ(LoadPrinterDescription(printer_), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    SetLastError(0xDEAD);
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    EXPECT_EQ(dc, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
    if (dc) DeleteDC(dc);

    // A one-pixel BMP to print.
    const std::filesystem::path files = machine.root() / "files";
    std::filesystem::create_directories(files);
    const uint8_t bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                           24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::ofstream(files / "dot.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
    const printhost_test::RunResult r = printhost_test::Run(
        {"--machine", machine.root().string(), "print", "--printer", "RT-310 Series", (files / "dot.bmp").string()},
        files);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("cannot open a device context on \"RT-310 Series\" (error 13)"), std::string::npos) << r.err;
    std::error_code ec;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(machine.Host("C:\\Ports\\USB001"), ec),
                            std::filesystem::directory_iterator()),
              0);
}

}  // namespace
