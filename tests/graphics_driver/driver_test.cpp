// RT310VE.DLL loaded by the platform's GDI on a machine with the package installed: the
// driver entry's answers, whole jobs read back from the printer's port and decoded, the
// escapes, jobs cancelled or aborted on the way, and every GDI object gone after DeleteDC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/description.h"
#include "common/devmode.h"
#include "common/devmode_ops.h"
#include "common/job_info.h"
#include "common/printer_access.h"
#include "common/status_link.h"
#include "graphics_job/page_geometry.h"
#include "installed_package.h"
#include "installer/installer.h"
#include "jobdecode/jobdecode.h"
#include "platform/clock.h"
#include "platform/gdi_hooks.h"
#include "platform/text.h"
#include "status_peer.h"
#include "live_objects.h"
#include "temp_machine.h"
#include "windows.h"

#include "driver_fixture.h"

namespace {

using namespace graphics_driver_test;

// ---- Driver entry -------------------------------------------------------------------------

using EnableDriverFn = BOOL (*)(ULONG, ULONG, DRVENABLEDATA*);
using QueryDriverInfoFn = BOOL (*)(DWORD, PVOID, DWORD, PDWORD);

TEST_F(DriverTest, EnableDriverAnswersByEngineVersionAndRecordSize) {
    // Loads the driver directly, outside GDI, to call its exported entry without any device
    // context.
    HMODULE module = LoadLibraryW(kDriverPath);
    ASSERT_NE(module, nullptr) << GetLastError();
    auto enable = reinterpret_cast<EnableDriverFn>(reinterpret_cast<void*>(GetProcAddress(module, "DrvEnableDriver")));
    ASSERT_NE(enable, nullptr);
    struct Case {
        ULONG version;
        ULONG size;
        BOOL ok;
        DWORD error;
    };
    // Engine versions below 0x20000 and records one byte smaller than DRVENABLEDATA are refused
    // with error 119; a newer engine version and a larger record are accepted.
    const Case cases[] = {
        {0x1FFFF, sizeof(DRVENABLEDATA), FALSE, 119},
        {0x20000, sizeof(DRVENABLEDATA) - 1, FALSE, 119},
        {0x20000, sizeof(DRVENABLEDATA), TRUE, 0},
        {0x30000, sizeof(DRVENABLEDATA) + 8, TRUE, 0},
    };
    for (const Case& c : cases) {
        DRVENABLEDATA data{};
        SetLastError(0);
        EXPECT_EQ(enable(c.version, c.size, &data), c.ok) << std::hex << c.version << " " << c.size;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        // The driver reports its own version, 0x30000, whichever accepted engine version was
        // passed in.
        EXPECT_EQ(data.iDriverVersion, 0x30000u);
        // ASSERT so the loop below never reads past the function table.
        ASSERT_EQ(data.c, 25u);
        std::vector<ULONG> indexes;
        for (ULONG i = 0; i < data.c; ++i) {
            EXPECT_NE(data.pdrvfn[i].pfn, nullptr);
            indexes.push_back(data.pdrvfn[i].iFunc);
        }
        // Sorted because only the set of function indexes is checked, not the table's order.
        std::sort(indexes.begin(), indexes.end());
        EXPECT_EQ(indexes, (std::vector<ULONG>{0, 1, 2, 3, 4, 7, 12, 13, 14, 15, 16, 18, 19, 20, 23, 24, 32, 33, 34,
                                               35, 57, 58, 69, 71, 76}));
    }
    // DrvDisableDriver is called once after all cases, before the module is freed.
    auto disable = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DrvDisableDriver")));
    ASSERT_NE(disable, nullptr);
    disable();
    FreeLibrary(module);
}

TEST_F(DriverTest, QueryDriverInfoAnswersUserModeOnly) {
    HMODULE module = LoadLibraryW(kDriverPath);
    ASSERT_NE(module, nullptr) << GetLastError();
    auto query =
        reinterpret_cast<QueryDriverInfoFn>(reinterpret_cast<void*>(GetProcAddress(module, "DrvQueryDriverInfo")));
    ASSERT_NE(query, nullptr);
    struct Case {
        DWORD mode;
        DWORD size;
        BOOL ok;
        DWORD error;
        DWORD needed;
    };
    // For user mode, needed is 4 even when the buffer is too small; the unknown mode 2 leaves it
    // at 0xFFFF, as the test preset it.
    const Case cases[] = {
        {DRVQUERY_USERMODE, 4, TRUE, 0, 4},
        {DRVQUERY_USERMODE, 8, TRUE, 0, 4},
        {DRVQUERY_USERMODE, 3, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
        {DRVQUERY_USERMODE, 0, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
        {2, 4, FALSE, ERROR_INVALID_PARAMETER, 0xFFFF},
    };
    for (const Case& c : cases) {
        // Both words are preset, so the check of buffer[0] proves the driver wrote it.
        DWORD buffer[2] = {0xFFFF, 0xFFFF};
        DWORD needed = 0xFFFF;
        SetLastError(0);
        EXPECT_EQ(query(c.mode, buffer, c.size, &needed), c.ok) << c.mode << " " << c.size;
        EXPECT_EQ(needed, c.needed);
        // On success the first word must be 1; on failure only the last error is checked.
        if (c.ok) EXPECT_EQ(buffer[0], 1u);
        else EXPECT_EQ(GetLastError(), c.error);
    }
    FreeLibrary(module);
}

// ---- Whole jobs ---------------------------------------------------------------------------

TEST_F(DriverTest, OnePageJobDecodesWithThePageSizeAndItsPicture) {
    // No device mode is passed, so the context uses the printer's defaults.
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr) << GetLastError();
    const int width = GetDeviceCaps(dc, HORZRES);
    const int height = GetDeviceCaps(dc, VERTRES);
    // The page must hold the 300 x 400 rectangle PrintDocument draws at (100, 200), whose far
    // corner is at (400, 600).
    ASSERT_GT(width, 400);
    ASSERT_GT(height, 600);
    const int job = PrintDocument(dc, 1, u"Holiday");
    ASSERT_GT(job, 0);
    ASSERT_TRUE(DeleteDC(dc));

    const jobdecode::Job decoded = Decoded(job);
    EXPECT_TRUE(decoded.tail);
    EXPECT_EQ(decoded.title, "Holiday");
    ASSERT_EQ(decoded.pages.size(), 1u);
    const jobdecode::Page& page = decoded.pages[0];
    EXPECT_TRUE(page.jobStart);
    // One byte per pixel: 0 is the black rectangle and 255 blank paper.
    EXPECT_EQ(page.depth, 8u);
    // The sheet holds the whole page; turned or not, its pixels are all there.
    EXPECT_EQ(uint64_t(page.width) * page.height, uint64_t(width) * uint64_t(height));
    ASSERT_EQ(page.raster.size(), size_t(page.width) * page.height);
    // 300 x 400 = 120000 black pixels, one per pixel of the rectangle; every other pixel must be
    // white.
    EXPECT_EQ(CountValue(page.raster, 0), size_t(300 * 400));
    EXPECT_EQ(CountValue(page.raster, 255), page.raster.size() - size_t(300 * 400));
    ExpectNoLeaks();
}

TEST_F(DriverTest, SecondDocumentOnOneContextPrintsLikeTheFirst) {
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr) << GetLastError();
    const int first = PrintDocument(dc, 1);
    ASSERT_GT(first, 0);
    // The second document has two pages, each drawn like the first document's single page.
    const int second = PrintDocument(dc, 2);
    ASSERT_GT(second, 0);
    ASSERT_TRUE(DeleteDC(dc));
    const jobdecode::Job a = Decoded(first);
    const jobdecode::Job b = Decoded(second);
    ASSERT_EQ(a.pages.size(), 1u);
    ASSERT_EQ(b.pages.size(), 2u);
    for (const jobdecode::Page& page : b.pages) {
        EXPECT_EQ(page.width, a.pages[0].width);
        EXPECT_EQ(page.height, a.pages[0].height);
        // Pixel-for-pixel equality shows nothing left from the first document changed the second
        // one's pages.
        EXPECT_EQ(page.raster, a.pages[0].raster);
    }
    ExpectNoLeaks();
}

TEST_F(DriverTest, JobCancelledInTheSpoolerFailsAtTheNextPage) {
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr) << GetLastError();
    DOCINFOW doc{sizeof(DOCINFOW), u"Cancelled", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    ASSERT_TRUE(DrawPage(dc, 0, 0, 10, 10));
    // Cancels the job through the spooler after one page went through.
    ASSERT_TRUE(SetJobW(Printer(), DWORD(job), 0, nullptr, JOB_CONTROL_CANCEL));
    EXPECT_FALSE(DrawPage(dc, 0, 0, 10, 10));
    EXPECT_LE(StartPage(dc), 0);  // the job stays failed
    EndDoc(dc);
    ASSERT_TRUE(DeleteDC(dc));
    // No page spool file of the job is left behind.
    WCHAR temp[MAX_PATH];
    // The machine's temp folder is mapped to its host path and searched for any .tmp file.
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    std::error_code ec;
    size_t leftovers = 0;
    for (auto& entry : std::filesystem::directory_iterator(machine.Host(platform::ToUtf8(temp)), ec)) {
        if (entry.path().extension() == ".tmp") ++leftovers;
    }
    EXPECT_EQ(leftovers, 0u);
    ExpectNoLeaks();
}

TEST_F(DriverTest, AbortedDocumentLeavesTheContextUsable) {
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr) << GetLastError();
    DOCINFOW doc{sizeof(DOCINFOW), u"Aborted", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_TRUE(DrawPage(dc, 0, 0, 10, 10));
    // Aborts after a page, then prints again on the same context.
    ASSERT_GT(AbortDoc(dc), 0);
    const size_t before = PortFileCount();
    const int job = PrintDocument(dc, 1);
    ASSERT_GT(job, 0);
    // The new document adds exactly one port file and decodes to its single page.
    EXPECT_EQ(PortFileCount(), before + 1);
    EXPECT_EQ(Decoded(job).pages.size(), 1u);
    ASSERT_TRUE(DeleteDC(dc));
    ExpectNoLeaks();
}

TEST_F(DriverTest, ContextDeletedInsideADocumentReleasesEverything) {
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr) << GetLastError();
    DOCINFOW doc{sizeof(DOCINFOW), u"Left open", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_TRUE(DrawPage(dc, 0, 0, 10, 10));
    // Deletes the context with a page done and the document still open; ExpectNoLeaks then checks
    // GDI objects are back to the baseline.
    ASSERT_TRUE(DeleteDC(dc));
    ExpectNoLeaks();
}

// GDI's view of the device comes from the page geometry of the device mode's paper.
TEST_F(DriverTest, DeviceCapsDescribeThePageGeometry) {
    // Expected values come from the same geometry function, run on the printer's default device
    // mode and its description.
    const DriverDevMode devmode = DefaultDevMode();
    PrinterDescription* description = LoadDescriptionFile(kDescriptionPath);
    ASSERT_NE(description, nullptr);
    graphics_job::PageGeometry g;
    ASSERT_TRUE(graphics_job::ComputePageGeometry(&devmode, description, &g));
    FreeDescription(description);
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
    ASSERT_NE(dc, nullptr) << GetLastError();
    struct Case {
        int index;
        int expected;
    };
    // Both pixel densities and both millimetre sizes use resolutionX; sizes go through micrometres
    // per inch: a width of 2400 at 300 gives MulDiv 203200, and / 1000 gives 203 mm.
    const Case cases[] = {
        {HORZRES, g.pageWidth},
        {VERTRES, g.pageHeight},
        {LOGPIXELSX, g.resolutionX},
        {LOGPIXELSY, g.resolutionX},
        {HORZSIZE, MulDiv(g.pageWidth, 25400, g.resolutionX) / 1000},
        {VERTSIZE, MulDiv(g.pageHeight, 25400, g.resolutionX) / 1000},
        {PHYSICALWIDTH, g.physWidth2},
        {PHYSICALHEIGHT, g.physHeight2},
        {PHYSICALOFFSETX, g.originX},
        {PHYSICALOFFSETY, g.originY},
        {BITSPIXEL, 24},
        {PLANES, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.expected) << c.index;
    ASSERT_TRUE(DeleteDC(dc));
    ExpectNoLeaks();
}

// A device reset between pages carries the running job over: one job, its pages in order,
// each page with its own device's settings.
TEST_F(DriverTest, ResetBetweenPagesContinuesTheJob) {
    DriverDevMode devmode = DefaultDevMode();
    // Copies set to 1 with DM_COPIES, so the first page's count is known.
    devmode.dm.dmCopies = 1;
    devmode.dm.dmFields |= DM_COPIES;
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
    ASSERT_NE(dc, nullptr) << GetLastError();
    DOCINFOW doc{sizeof(DOCINFOW), u"Reset", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    ASSERT_TRUE(DrawPage(dc, 0, 0, 10, 10));
    // Changed after the first page, so ResetDCW hands the running job to a device with 3 copies.
    devmode.dm.dmCopies = 3;
    ASSERT_EQ(ResetDCW(dc, &devmode.dm), dc) << GetLastError();
    ASSERT_TRUE(DrawPage(dc, 0, 0, 20, 20));
    ASSERT_GT(EndDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));
    // Still one port file: the reset did not start a second job.
    EXPECT_EQ(PortFileCount(), 1u);
    const jobdecode::Job decoded = Decoded(job);
    EXPECT_EQ(decoded.title, "Reset");
    ASSERT_EQ(decoded.pages.size(), 2u);
    EXPECT_TRUE(decoded.pages[0].jobStart);
    EXPECT_FALSE(decoded.pages[1].jobStart);
    EXPECT_EQ(decoded.pages[0].copies, 1u);
    EXPECT_EQ(decoded.pages[1].copies, 3u);
    // The 10 x 10 and 20 x 20 rectangles give 100 and 400 black pixels, so each page is shown to
    // be the one drawn in its place.
    EXPECT_EQ(CountValue(decoded.pages[0].raster, 0), 100u);
    EXPECT_EQ(CountValue(decoded.pages[1].raster, 0), 400u);
    ExpectNoLeaks();
}

// The copy count the printer asks for is taken as the Copies setting takes it.
TEST_F(DriverTest, PrinterCopyCountOverrideIsRangeChecked) {
    struct Case {
        DWORD value;
        uint32_t copies;
    };
    // As the Copies setting takes them: the model's range (1 to 999) as they are; 0, or a value
    // past the range, leaves the document's copies.
    const Case cases[] = {{1, 1}, {3, 3}, {50, 50}, {51, 51}, {100, 100}, {999, 999},
                          {0, 2}, {1000, 2}, {70000, 2}, {0xFFFFFFFF, 2}};
    // Each case stores the printer's value, then prints with 2 copies and STG_COPIES in the mask;
    // a value of 1000, for example, is out of range and the page keeps 2.
    for (const Case& c : cases) {
        SetPrinterDword(u"PRT SETTING COPIES", c.value);
        DriverDevMode devmode = DefaultDevMode();
        devmode.dm.dmCopies = 2;
        devmode.dm.dmFields |= DM_COPIES;
        devmode.priv.stg_mask = STG_COPIES;
        const int job = PrintWith(&devmode.dm, 1);
        ASSERT_GT(job, 0);
        const jobdecode::Job decoded = Decoded(job);
        ASSERT_EQ(decoded.pages.size(), 1u);
        EXPECT_EQ(decoded.pages[0].copies, c.copies) << c.value;
    }
    ExpectNoLeaks();
}

// Sharpness taken from the printer stays within the description's range.
TEST_F(DriverTest, PrinterSharpnessOverrideStaysInTheDescriptionsRange) {
    PrinterDescription* description = LoadDescriptionFile(kDescriptionPath);
    ASSERT_NE(description, nullptr);
    const OptionNode* range = GetFirstOption(description, FEATURE_SHARPNESS);
    ASSERT_NE(range, nullptr);
    // Bounds come from the description's sharpness range, so the cases follow whatever range the
    // model has.
    const SHORT low = OptionI16(range, OPT_RANGE_MIN);
    const SHORT high = OptionI16(range, OPT_RANGE_MAX);
    FreeDescription(description);
    DriverDevMode devmode = DefaultDevMode();
    // The device mode's own sharpness, expected whenever the printer's value falls outside the
    // range.
    const SHORT own = devmode.priv.adj_sharpness;
    devmode.priv.stg_mask = STG_SHARPNESS;
    struct Case {
        LONG value;
        LONG sent;
    };
    // high + 1 and low - 1 lie just outside the range and 70000 far outside; all three must leave
    // own.
    const Case cases[] = {{low, low}, {high, high}, {high + 1, own}, {low - 1, own}, {70000, own}};
    for (const Case& c : cases) {
        // A negative value such as low - 1 is stored as its DWORD bit pattern.
        SetPrinterDword(u"PRT SETTING SHARPNESS", DWORD(c.value));
        const int job = PrintWith(&devmode.dm, 1);
        ASSERT_GT(job, 0);
        const jobdecode::Job decoded = Decoded(job);
        ASSERT_EQ(decoded.pages.size(), 1u);
        // The test reads the sharpness that was sent from adjust[5] of the decoded page.
        EXPECT_EQ(decoded.pages[0].adjust[5], c.sent) << c.value;
    }
    ExpectNoLeaks();
}

// The refused page does not fail the job (a later page still renders), but a document that
// lost a page is not reported printed: EndDoc fails and nothing reaches the port.
TEST_F(DriverTest, MountedMediaThatFitsNoMediaIdRefusesThePageWithoutFailingTheJob) {
    // 254 is a mounted media id that fits no media of the job, so the first page is refused.
    SetPrinterByte(u"MOUNTED MEDIA ID", 254);
    HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr) << GetLastError();
    DOCINFOW doc{sizeof(DOCINFOW), u"Media", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    EXPECT_FALSE(DrawPage(dc, 0, 0, 10, 10));
    SetPrinterByte(u"MOUNTED MEDIA ID", 255);  // media check off again: the next page renders
    EXPECT_TRUE(DrawPage(dc, 0, 0, 10, 10));
    // The document lost a page, so EndDoc reports failure even though its second page rendered.
    EXPECT_LE(EndDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));
    // Nothing of the document reached the port.
    EXPECT_EQ(PortFileCount(), 0u);
    ExpectNoLeaks();
}

// What each page start tells the status monitor through the status block. A page that only
// takes its place on a split-screen sheet it does not fill sends nothing: it tells nothing.
TEST_F(DriverTest, PageStartsAndRefusalsReachTheStatusBlock) {
    struct Case {
        const char* name;
        BYTE mountedMedia;
        WORD split;
        DWORD flags;  // DMPF_* of the job
        bool printed;
        DWORD bitsSet;
        DWORD bitsClear;
    };
    const Case cases[] = {
        {"media check off", MEDIA_ID_NONE, 1, 0, true, SMF_PAGE_STARTED, SMF_MEDIA_MISMATCH},
        {"media fits none", 254, 1, 0, false, SMF_MEDIA_MISMATCH, SMF_PAGE_STARTED},
        {"split screen, the page waits for its sheet", MEDIA_ID_NONE, 2, 0, true, 0, SMF_PAGE_STARTED},
        {"split screen, printed now", MEDIA_ID_NONE, 2, DMPF_PRINT_NOW, true, SMF_PAGE_STARTED, 0},
    };
    for (const Case& c : cases) {
        DriverDevMode devmode = DefaultDevMode();
        // A split of 2 puts pages on a split-screen sheet; only with DMPF_PRINT_NOW must the
        // single page report its start.
        devmode.priv.main_splitscreen = c.split;
        devmode.priv.flags |= c.flags;
        devmode.priv.msg_dispmsg = 0;  // no status monitor to keep the block from case to case
        testing_support::ScriptedStatusPeer peer(clock, u"RT310VEUSB001", {});
        ASSERT_NE(peer.block(), nullptr);
        // MEDIA_ID_NONE keeps the media check off; 254 fits no media.
        SetPrinterByte(u"MOUNTED MEDIA ID", c.mountedMedia);
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        ASSERT_NE(dc, nullptr) << GetLastError();
        DOCINFOW doc{sizeof(DOCINFOW), u"Status", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc, &doc), 0);
        EXPECT_EQ(DrawPage(dc, 0, 0, 10, 10), c.printed) << c.name;
        EndDoc(dc);
        ASSERT_TRUE(DeleteDC(dc));
        // Every bit of bitsSet must be set and every bit of bitsClear clear; a 0 on either side
        // checks nothing there.
        EXPECT_EQ(peer.flags() & c.bitsSet, c.bitsSet) << c.name;
        EXPECT_EQ(peer.flags() & c.bitsClear, 0u) << c.name;
        EXPECT_GE(peer.requestsSeen(), 1) << c.name;  // the page start asked for a status refresh
        WriteJobInfo(nullptr, nullptr, Printer());    // no sheet waits for the next case
    }
    ExpectNoLeaks();
}

// A free-size page is centred on its page and the sheet trimmed to the drawn content.
TEST_F(DriverTest, FreeSizePageIsTrimmedToItsContent) {
    // A paper of the model that allows free size.
    PrinterDescription* description = LoadDescriptionFile(kDescriptionPath);
    ASSERT_NE(description, nullptr);
    SHORT paperId = 0;
    // Takes the first paper whose freeBorderless is at least 10 in size, as integer division by 10
    // must be non-zero: 15 qualifies, 9 does not.
    for (const OptionNode* o = GetFirstOption(description, FEATURE_PAPER); o && !paperId; o = NextOption(o)) {
        if (AsPaper(o)->freeBorderless / 10 != 0) paperId = SHORT(AsPaper(o)->paperId);
    }
    FreeDescription(description);
    ASSERT_NE(paperId, 0) << "the model has no free-size paper";
    DriverDevMode devmode = DefaultDevMode();
    devmode.dm.dmPaperSize = paperId;
    // Sets the paper size field and clears the form name field, so the device mode selects the
    // paper by its id.
    devmode.dm.dmFields = (devmode.dm.dmFields | DM_PAPERSIZE) & ~DWORD(DM_FORMNAME);
    // The same paper printed once without and once with free size, so the trimmed page can be
    // measured against the whole one.
    devmode.priv.adv_freesize = 0;
    const int plainJob = PrintWith(&devmode.dm, 1);
    ASSERT_GT(plainJob, 0);
    devmode.priv.adv_freesize = 1;
    const int job = PrintWith(&devmode.dm, 1);
    ASSERT_GT(job, 0);
    const jobdecode::Job full = Decoded(plainJob);
    const jobdecode::Job trimmed = Decoded(job);
    ASSERT_EQ(full.pages.size(), 1u);
    ASSERT_EQ(trimmed.pages.size(), 1u);
    const jobdecode::Page& page = trimmed.pages[0];
    const jobdecode::Page& whole = full.pages[0];
    // One side keeps the paper's length, the other shrinks to the content's 400 rows.
    EXPECT_TRUE((page.width == whole.width && page.height == 400u) ||
                (page.height == whole.height && page.width == 400u))
        << page.width << " x " << page.height << " of " << whole.width << " x " << whole.height;
    // Trimming keeps every black pixel of the 300 x 400 rectangle.
    EXPECT_EQ(CountValue(page.raster, 0), size_t(300 * 400));
    ExpectNoLeaks();
}

// The installed description with the sheet size of its first layout record set to 0 x 0.
void InstallSheetlessLayout(testing_support::TempMachine& machine) {
    const std::filesystem::path file = machine.Host("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DAT");
    std::string bytes = machine.ReadFile("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DAT");
    // Reads a 64-bit offset at a byte position; past the end of the file it gives 0, which also
    // ends the walk below.
    auto u64 = [&](size_t at) {
        uint64_t v = 0;
        if (at + 8 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 8);
        return size_t(v);
    };
    // Walks the feature list: the first feature's offset is at byte 20, each feature's next offset
    // at its start, its id at +16 and its first option's offset at +24.
    for (size_t feature = u64(20); feature != 0 && feature + 32 <= bytes.size(); feature = u64(feature)) {
        uint16_t id = 0;
        std::memcpy(&id, bytes.data() + feature + 16, 2);
        const size_t option = u64(feature + 24);
        // Features of another id, or whose option does not lie inside the file, are skipped.
        if (id != FEATURE_NUP_LAYOUT || option == 0 || option + 28 > bytes.size()) continue;
        // The 8 bytes at +20 of the first layout option hold the sheet size; the file is written
        // back in place and the walk ends at the first layout feature found.
        std::memset(bytes.data() + option + 20, 0, 8);
        FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
        return;
    }
    // Reached only when the walk ended without finding a layout feature.
    FAIL() << "the description has no layout record";
}

// Jobs whose output cannot be made fail at their first page, print nothing, and the device
// refuses further pages of the job: a chart without a grid or without the image-adjust
// library, and a layout sheet without area.
TEST_F(DriverTest, JobsOfMissingOutputPathsFailCleanly) {
    struct Case {
        const char* name;
        void (*prepare)(DriverDevMode&);
        bool removeAdjustLibrary;
        // Defaults to false, so the two chart cases leave it out.
        bool sheetlessLayout = false;
    };
    const Case cases[] = {
        {"layout paper whose layout gives no sheet",
         [](DriverDevMode& d) {
             d.dm.dmPaperSize = 532;  // its layout is the first record
             d.dm.dmFields = (d.dm.dmFields | DM_PAPERSIZE) & ~DWORD(DM_FORMNAME);
         },
         false, true},
        {"chart of a grid of 0",
         [](DriverDevMode& d) {
             d.priv.adjust_chart = 1;
             d.priv.graybalance_type = 1;
             d.priv.chart_grid = 0;
             d.priv.flags = (d.priv.flags | DMPF_CHART_NO_PREVIEW) & ~DMPF_PRINTER_CHART;
         },
         false},
        {"chart without the image-adjust library",
         [](DriverDevMode& d) {
             d.priv.adjust_chart = 1;
             d.priv.graybalance_type = 1;
             d.priv.flags = (d.priv.flags | DMPF_CHART_NO_PREVIEW) & ~DMPF_PRINTER_CHART;
         },
         true},
    };
    // Media check off for every case, so a refusal can only come from the case's own setup.
    SetPrinterByte(u"MOUNTED MEDIA ID", MEDIA_ID_NONE);
    for (const Case& c : cases) {
        // The deletion is not undone; being the last case, it leaves no later case without the
        // library.
        if (c.removeAdjustLibrary) {
            ASSERT_TRUE(DeleteFileW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEKLX.DLL"));
        }
        // The rewritten description is not restored either, so the cases after this one also run
        // with it.
        if (c.sheetlessLayout) InstallSheetlessLayout(machine);
        DriverDevMode devmode = DefaultDevMode();
        c.prepare(devmode);
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        ASSERT_NE(dc, nullptr) << c.name;
        DOCINFOW doc{sizeof(DOCINFOW), u"Refused", nullptr, nullptr, 0};
        const int job = StartDocW(dc, &doc);
        ASSERT_GT(job, 0) << c.name;
        EXPECT_FALSE(DrawPage(dc, 0, 0, 10, 10)) << c.name;
        // The device keeps refusing pages of the failed job.
        EXPECT_LE(StartPage(dc), 0) << c.name;
        EndDoc(dc);
        ASSERT_TRUE(DeleteDC(dc));
        // Decoded without the Ok check, since the port may hold no complete stream; it must yield
        // no page.
        EXPECT_TRUE(jobdecode::Decode(PortBytes(job)).pages.empty()) << c.name;
    }
    ExpectNoLeaks();
}

// The positions of the lines that run the whole length of a decoded sheet, along rows or
// along columns, whichever way the sheet was turned, and the sheet's extent across them.
struct Lines {
    // Indexes of the full lines, rows or columns, in increasing order.
    std::vector<uint32_t> at;
    // Length of the sheet across the lines: its height for rows, its width for columns.
    uint32_t extent = 0;
};

// Scans every row and every column for lines made only of value and returns the direction with at
// least as many full lines, ties going to rows.
Lines FullLines(const jobdecode::Page& page, uint8_t value) {
    Lines rows{{}, page.height}, columns{{}, page.width};
    for (uint32_t y = 0; y < page.height; ++y) {
        bool full = true;
        // A row stops being checked at its first pixel of another value.
        for (uint32_t x = 0; x < page.width && full; ++x) full = page.raster[size_t(y) * page.width + x] == value;
        if (full) rows.at.push_back(y);
    }
    for (uint32_t x = 0; x < page.width; ++x) {
        bool full = true;
        for (uint32_t y = 0; y < page.height && full; ++y) full = page.raster[size_t(y) * page.width + x] == value;
        if (full) columns.at.push_back(x);
    }
    return rows.at.size() >= columns.at.size() ? rows : columns;
}

// A hatch fill over a whole page is one even pattern, whatever the bands the page was cut
// into: on papers whose band tops are not multiples of the pattern height the lines keep
// their spacing across every band join.
TEST_F(DriverTest, HatchFillIsEvenAcrossBandJoins) {
    struct Case {
        const char* name;
        SHORT paperId;
    };
    // Two paper ids whose band tops do not fall on multiples of the 8-pixel pattern.
    const Case cases[] = {{"5x7", 523}, {"6x9", 531}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode devmode = DefaultDevMode();
        devmode.dm.dmPaperSize = c.paperId;
        devmode.dm.dmFields = (devmode.dm.dmFields | DM_PAPERSIZE) & ~DWORD(DM_FORMNAME);
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
        ASSERT_NE(dc, nullptr) << GetLastError();
        const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
        DOCINFOW doc{sizeof(DOCINFOW), u"Hatch", nullptr, nullptr, 0};
        const int job = StartDocW(dc, &doc);
        ASSERT_GT(job, 0);
        ASSERT_GT(StartPage(dc), 0);
        HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, hatch);
        // PATCOPY paints the selected hatch brush over the whole page, sized by GetDeviceCaps.
        ASSERT_TRUE(PatBlt(dc, 0, 0, width, height, PATCOPY));
        // The old brush is selected back before the hatch is deleted, since GDI does not delete a
        // brush still selected into a context.
        SelectObject(dc, old);
        DeleteObject(hatch);
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        ASSERT_TRUE(DeleteDC(dc));
        const jobdecode::Job decoded = Decoded(job);
        ASSERT_EQ(decoded.pages.size(), 1u);
        // Full black lines, rows or columns, whichever way the sheet was turned.
        const Lines lines = FullLines(decoded.pages[0], 0);
        ASSERT_GE(lines.at.size(), 2u);
        // One line every 8 pixels from one edge of the sheet to the other.
        EXPECT_LT(lines.at.front(), 8u);
        // The last line lies within 8 of the far edge, so no gap wider than the pattern remains at
        // either end.
        EXPECT_GE(lines.at.back() + 8, lines.extent);
        // Every neighbouring pair must be exactly 8 apart; a line missing or doubled at a band
        // join fails here.
        for (size_t i = 1; i < lines.at.size(); ++i)
            ASSERT_EQ(lines.at[i] - lines.at[i - 1], 8u) << "at " << lines.at[i];
    }
    ExpectNoLeaks();
}

// ---- Escapes ------------------------------------------------------------------------------

class EscapeTest : public DriverTest {
protected:
    // Each escape test gets the description, to read expected values from, and an information
    // context over the printer's default device mode.
    void SetUp() override {
        DriverTest::SetUp();
        description = LoadDescriptionFile(kDescriptionPath);
        ASSERT_NE(description, nullptr);
        ic = CreateICW(u"WINSPOOL", kPrinter, nullptr, nullptr);
        ASSERT_NE(ic, nullptr) << GetLastError();
    }
    void TearDown() override {
        if (ic) DeleteDC(ic);
        if (description) FreeDescription(description);
        DriverTest::TearDown();
    }
    int Escape(int number, const void* in, int inSize, void* out, int outSize) {
        return ExtEscape(ic, number, inSize, static_cast<LPCSTR>(in), outSize, static_cast<LPSTR>(out));
    }
    PrinterDescription* description = nullptr;
    HDC ic = nullptr;
};

TEST_F(EscapeTest, QueryEscapeSupportNamesTheSupportedEscapes) {
    struct Case {
        DWORD escape;
        int inSize;
        int answer;
    };
    const Case cases[] = {
        {8, 4, 1},     {17, 4, 1},    {15000, 4, 1}, {15001, 4, 1}, {32001, 4, 1}, {32004, 4, 1},
        {32005, 4, 0}, {32006, 4, 0}, {32007, 4, 1}, {32014, 4, 1}, {32015, 4, 0}, {17, 8, 0},
    };
    for (const Case& c : cases) {
        // The second word only makes the 8-byte case readable; the 4-byte cases pass just the
        // first.
        DWORD asked[2] = {c.escape, 0};
        EXPECT_EQ(Escape(QUERYESCSUPPORT, asked, c.inSize, nullptr, 0), c.answer) << c.escape << " " << c.inSize;
    }
}

TEST_F(EscapeTest, SetCopyCountKeepsCopiesBetweenOneAndFifty) {
    DWORD initial = 0;
    DWORD zero = 0;
    // An asked count of 0 changes nothing and returns the current count, so initial is the
    // device's count before any case.
    ASSERT_EQ(Escape(SETCOPYCOUNT, &zero, 4, &initial, 4), 1);
    struct Case {
        DWORD asked;
        DWORD result;
    };
    // 4000000000 is clamped to 50; each 0 returns what the previous case left, first initial and
    // later 49.
    const Case cases[] = {{0, initial}, {49, 49}, {0, 49}, {1, 1}, {50, 50}, {4000000000u, 50}, {7, 7}};
    for (const Case& c : cases) {
        DWORD result = 0xFFFF;
        EXPECT_EQ(Escape(SETCOPYCOUNT, &c.asked, 4, &result, 4), 1);
        EXPECT_EQ(result, c.result) << c.asked;
    }
    // Without input or output buffers the escape answers 0.
    EXPECT_EQ(Escape(SETCOPYCOUNT, nullptr, 0, nullptr, 0), 0);
}

TEST_F(EscapeTest, StatusMonitorValuesComeFromTheDescription) {
    // Either option may be absent; the escapes must then leave their outputs as preset.
    const OptionNode* polling = GetFirstOption(description, FEATURE_STATUS_POLLING);
    const OptionNode* layout = GetFirstOption(description, FEATURE_SMALL_MESSAGE_LAYOUT);
    struct WordCase {
        int escape;
        size_t offset;
    };
    // Each of 32002 to 32004 returns the word at its own offset of the polling option.
    for (const WordCase& c : {WordCase{32002, 22}, WordCase{32003, 24}, WordCase{32004, 26}}) {
        WORD value = 0xBEEF;
        EXPECT_EQ(Escape(c.escape, nullptr, 0, &value, 2), 1) << c.escape;
        EXPECT_EQ(value, polling ? OptionU16(polling, c.offset) : WORD(0xBEEF)) << c.escape;
        // A 1-byte output is refused.
        EXPECT_EQ(Escape(c.escape, nullptr, 0, &value, 1), 0) << c.escape;
    }
    for (int escape = 32010; escape <= 32014; ++escape) {
        LONG rect[4] = {-1, -1, -1, -1};
        EXPECT_EQ(Escape(escape, nullptr, 0, rect, 16), 1) << escape;
        for (int i = 0; i < 4; ++i) {
            // Each escape's rectangle starts 16 bytes after the previous one: for 32012, value 3
            // is at 20 + 32 + 12 = 64.
            const LONG expected = layout ? OptionI32(layout, 20 + 16 * size_t(escape - 32010) + 4 * size_t(i)) : -1;
            EXPECT_EQ(rect[i], expected) << escape << " " << i;
        }
        // 15 bytes, one short of four LONGs, is refused.
        EXPECT_EQ(Escape(escape, nullptr, 0, rect, 15), 0) << escape;
    }
    WORD isDriver = 0;
    DWORD isDriverOut = 0;
    // 32001 needs a 4-byte output: a WORD-sized buffer is refused, a DWORD gets 1 in its low word.
    EXPECT_EQ(Escape(32001, nullptr, 0, &isDriver, 2), 0);
    EXPECT_EQ(Escape(32001, nullptr, 0, &isDriverOut, 4), 1);
    EXPECT_EQ(isDriverOut & 0xFFFF, 1u);
}

TEST_F(EscapeTest, MessageSettingsComeFromTheDeviceMode) {
    DriverDevMode devmode = DefaultDevMode();
    devmode.priv.msg_mode = 3;
    devmode.priv.msg_horizontal = 120;
    devmode.priv.msg_vertical = 340;
    // A context of its own, over a device mode with the message values set, since the fixture's
    // context uses the defaults.
    HDC own = CreateICW(u"WINSPOOL", kPrinter, nullptr, &devmode.dm);
    ASSERT_NE(own, nullptr);
    struct Case {
        int escape;
        WORD value;
    };
    for (const Case& c : {Case{32007, 3}, Case{32008, 120}, Case{32009, 340}}) {
        WORD value = 0;
        EXPECT_EQ(ExtEscape(own, c.escape, 0, nullptr, 2, reinterpret_cast<LPSTR>(&value)), 1) << c.escape;
        EXPECT_EQ(value, c.value) << c.escape;
    }
    DeleteDC(own);
}

TEST_F(EscapeTest, JobStateAndPreviewEscapesRefuseWithoutAPendingPreview) {
    // Without a pending preview, an output of exactly this size and one byte smaller are both
    // refused.
    std::vector<BYTE> state(39848);
    EXPECT_EQ(Escape(15000, nullptr, 0, state.data(), int(state.size())), 0);
    EXPECT_EQ(Escape(15000, nullptr, 0, state.data(), int(state.size()) - 1), 0);
    RECT rect{0, 0, 10, 10};
    // 15001 is refused with a 16-byte RECT input as well as with none.
    EXPECT_EQ(Escape(15001, &rect, 16, nullptr, 0), 0);
    EXPECT_EQ(Escape(15001, nullptr, 0, nullptr, 0), 0);
}

// Escape numbers the driver does not know answer 0 with error 87, also those between and
// beside the known ranges; a known escape leaves the last error alone.
TEST_F(EscapeTest, UnknownEscapesAnswerZeroWithError87) {
    struct Case {
        int escape;
        int answer;
        DWORD error;
    };
    const Case cases[] = {
        {32005, 0, ERROR_INVALID_PARAMETER}, {32006, 0, ERROR_INVALID_PARAMETER}, {32000, 0, ERROR_INVALID_PARAMETER},
        {32015, 0, ERROR_INVALID_PARAMETER}, {14999, 0, ERROR_INVALID_PARAMETER}, {15002, 0, ERROR_INVALID_PARAMETER},
        {9, 0, ERROR_INVALID_PARAMETER},     {32001, 1, 0xBEEF},                  {32014, 1, 0xBEEF},
    };
    for (const Case& c : cases) {
        // 16 bytes of output, so the rectangle escape 32014 has room to answer.
        LONG out[4] = {};
        // A marker value, so a known escape can be shown to leave the last error untouched.
        SetLastError(0xBEEF);
        EXPECT_EQ(Escape(c.escape, nullptr, 0, out, sizeof out), c.answer) << c.escape;
        EXPECT_EQ(GetLastError(), c.error) << c.escape;
    }
}

// A job that saves thumbnails leaves its page fitted into 160 x 120 beside the driver; a job
// without the switch leaves the earlier file as it was.
TEST_F(DriverTest, ThumbnailOfAPrintedPage) {
    // Seeded with known content, so the off case can show the file is left as it was.
    const std::string thumbnail = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.PRV";
    machine.WriteFile(thumbnail, "earlier");
    const struct {
        const char* name;
        bool save;
    } cases[] = {{"thumbnails off", false}, {"thumbnails on", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DriverDevMode devmode = DefaultDevMode();
        // Cleared first and set only for the on case, so the default device mode's own flag does
        // not decide.
        devmode.priv.flags &= ~DMPF_SAVE_THUMBNAIL;
        if (c.save) devmode.priv.flags |= DMPF_SAVE_THUMBNAIL;
        ASSERT_GT(PrintWith(&devmode.dm, 1), 0);  // black 300 x 400 at (100, 200) on 1200 x 1800
        const std::string bytes = machine.ReadFile(thumbnail);
        if (!c.save) {
            EXPECT_EQ(bytes, "earlier");
            continue;
        }
        // BMP rows of 80 three-byte pixels padded to a multiple of 4: (240 + 3) / 4 * 4 = 240
        // bytes, so the file is 54 + 240 * 120 = 28854 bytes.
        const uint32_t stride = (80 * 3 + 3) / 4 * 4;
        ASSERT_EQ(bytes.size(), 54 + stride * 120);
        uint32_t size[2];
        // Width and height are the two 32-bit values at byte 18 of the BMP header.
        std::memcpy(size, bytes.data() + 18, sizeof size);
        // 1200 x 1800 fitted into 160 x 120: the height limits the scale to 1/15, so the width is
        // 1200 / 15 = 80.
        EXPECT_EQ(size[0], 80u);
        EXPECT_EQ(size[1], 120u);
        // Rows bottom row first: the rectangle is near the top-left corner.
        auto blue = [&](uint32_t x, uint32_t y) { return uint8_t(bytes[54 + (119 - y) * stride + 3 * x]); };
        // At 1/15 the rectangle spans x 6.7 to 26.7 and y 13.3 to 40, so (16, 26) is inside it and
        // (60, 100) outside.
        EXPECT_LT(blue(16, 26), 64);
        EXPECT_GT(blue(60, 100), 192);
        EXPECT_GT(blue(16, 93), 192);  // the same column mirrored top to bottom
    }
    ExpectNoLeaks();
}

TEST_F(DriverTest, ContextsOpenAndCloseWithoutLeaks) {
    // Three rounds of an information context and a device context opened and deleted; every delete
    // must succeed and the object counts return to the baseline.
    for (int i = 0; i < 3; ++i) {
        HDC ic = CreateICW(u"WINSPOOL", kPrinter, nullptr, nullptr);
        ASSERT_NE(ic, nullptr);
        HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_TRUE(DeleteDC(dc));
        EXPECT_TRUE(DeleteDC(ic));
    }
    ExpectNoLeaks();
}

}  // namespace
