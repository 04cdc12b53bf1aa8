// Printer device contexts driving the test graphics driver: the order of the driver calls,
// band origins and clips, a page replayed across bands coming out exactly as drawn on one
// surface, hooks and fallbacks, escapes, ResetDCW, aborts and the leak counters.
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi_hooks.h"
#include "platform/text.h"
#include "live_objects.h"
#include "queued_jobs.h"
#include "temp_machine.h"
#include "test_driver.h"
#include "windows.h"

using platform::gdi::CountLiveObjects;
using platform::gdi::LiveObjects;

namespace {

// These names tie together the printer and driver that SetUp registers and that Open and the job
// checks look up.
constexpr const char16_t* kPrinter = u"GDI Test Printer";
constexpr const char16_t* kDriverName = u"GDI Test Driver";

class PrinterDcTest : public testing_support::MachineTest {
protected:
    // The baseline is taken before the driver is installed or loaded, so anything the test leaves
    // alive shows up in ExpectNoLeaks.
    void SetUp() override {
        baseline = CountLiveObjects();
        WCHAR folder[MAX_PATH] = {};
        DWORD needed = 0;
        // The spooler's driver folder is asked for first. The library goes into its "3" subfolder,
        // which matches the cVersion of 3 used when the driver is added.
        ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder,
                                               &needed));
        driverPath = std::u16string(folder) + u"\\3\\GDITEST.DLL";
        // machine.Host turns the Windows-style path into a host path, and the built test driver
        // library is copied there.
        std::filesystem::path host = machine.Host(platform::ToUtf8(driverPath));
        std::filesystem::create_directories(host.parent_path());
        std::filesystem::copy_file(testing_support::BuildBinDir() / "gdi_test_driver.so", host,
                                   std::filesystem::copy_options::overwrite_existing);
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = const_cast<LPWSTR>(kDriverName);
        driver.pDriverPath = const_cast<LPWSTR>(u"GDITEST.DLL");
        driver.pDataFile = const_cast<LPWSTR>(u"GDITEST.DAT");
        driver.pConfigFile = const_cast<LPWSTR>(u"GDITESTUI.DLL");
        // The dependent files field is a list ended by a double null. This array holds two nulls,
        // its explicit one and the terminator, so the list is empty.
        static const char16_t none[] = u"\0";
        driver.pDependentFiles = const_cast<LPWSTR>(none);
        // The driver is added before the printer, because the printer's info names this driver.
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) << GetLastError();
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<LPWSTR>(kPrinter);
        info.pPortName = const_cast<LPWSTR>(u"USB001");
        info.pDriverName = const_cast<LPWSTR>(kDriverName);
        info.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
        // The port USB001 is where finished jobs land, under C:\Ports\USB001, which the tests read
        // back.
        HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(printer, nullptr) << GetLastError();
        ClosePrinter(printer);
        // The test loads the driver library itself to reach TestDriverState_Get. Through that
        // state it sets driver options (hooks, banding, failures) and reads what the driver
        // recorded.
        module = LoadLibraryW(driverPath.c_str());
        ASSERT_NE(module, nullptr) << GetLastError();
        auto get = reinterpret_cast<TestDriverStateFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "TestDriverState_Get")));
        ASSERT_NE(get, nullptr);
        state = get();
        // Clears whatever recordings and options are already in the state.
        state->Reset();
    }

    void TearDown() override {
        // Frees the library loaded in SetUp and disarms any failure point left armed, such as the
        // ones EnableFailure sets.
        if (module) FreeLibrary(module);
        platform::gdi::ClearFailures();
    }

    // Opens a device context for the test printer with the driver's default device mode.
    HDC Open() { return CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr); }

    // Nothing has reached the printer's port.
    bool PortIsEmpty() {
        std::error_code ec;
        // If the port folder does not exist, is_empty sets ec; that case also counts as empty.
        return std::filesystem::is_empty(machine.Host("C:\\Ports\\USB001"), ec) || ec;
    }

    // A document of one page drawn by `draw`; the page as the driver assembled it.
    std::vector<BYTE> PrintPage(void (*draw)(HDC)) {
        // Uses EXPECT rather than ASSERT, because this helper returns a value. If no context
        // opens, it returns an empty page.
        HDC dc = Open();
        EXPECT_NE(dc, nullptr) << GetLastError();
        if (!dc) return {};
        DOCINFOW doc{sizeof(DOCINFOW), u"page", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc, &doc), 0);
        EXPECT_GT(StartPage(dc), 0);
        draw(dc);
        EXPECT_GT(EndPage(dc), 0);
        EXPECT_GT(EndDoc(dc), 0);
        EXPECT_TRUE(DeleteDC(dc));
        // The page comes from the driver's own recording, state->page, and not from the port file.
        return state->page;
    }

    // Compares every live-object counter with the snapshot taken at the start of SetUp.
    void ExpectNoLeaks() { testing_support::ExpectLiveObjectsBackTo(baseline); }

    LiveObjects baseline;
    std::u16string driverPath;
    HMODULE module = nullptr;
    TestDriverState* state = nullptr;
};

// A page with a picture, a filled polygon with a wide pen, a line of text, a hatched area
// and an ellipse, most of them crossing band edges.
void DrawSamplePage(HDC dc) {
    // 24-bit rows are padded to four bytes: 20 * 3 = 60 is already aligned, so the buffer is 60 *
    // 15 = 900 bytes.
    std::vector<BYTE> bits(((20 * 3 + 3) & ~3) * 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            // Each DIB pixel is stored as blue, green, red.
            BYTE* p = &bits[y * ((20 * 3 + 3) & ~3) + x * 3];
            p[0] = static_cast<BYTE>(x * 12);
            p[1] = static_cast<BYTE>(y * 17);
            p[2] = static_cast<BYTE>(255 - x * 5 - y * 3);
        }
    BITMAPINFO info{};
    // A positive height of 15 makes this a bottom-up DIB.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 20, 15, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // The 20x15 picture is stretched to 70x45, scaling by 3.5 across and 3 down.
    StretchDIBits(dc, 10, 10, 70, 45, 0, 0, 20, 15, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);

    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, red);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    POINT polygon[] = {{90, 10}, {150, 60}, {80, 90}};
    Polygon(dc, polygon, 3);

    LOGFONTW lf{};
    lf.lfHeight = -18;
    // sizeof covers the terminating null as well, so the face name is copied whole.
    std::memcpy(lf.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkColor(dc, RGB(220, 220, 220));
    TextOutW(dc, 10, 62, u"Band 42", 7);

    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 128, 0));
    SelectObject(dc, hatch);
    PatBlt(dc, 100, 90, 50, 25, PATCOPY);
    // With a null pen the ellipse has no outline, only its grey fill.
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    Ellipse(dc, 20, 95, 60, 118);

    // The original objects are selected back before the created ones are deleted, so none of them
    // is still held by the context when it goes.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    DeleteObject(red);
    DeleteObject(pen);
    DeleteObject(font);
    DeleteObject(hatch);
}

// The page is a run of blue, green, red triples, and the arguments follow that order:
// CountPixels(page, 0, 0, 255) counts red pixels.
size_t CountPixels(const std::vector<BYTE>& page, BYTE b, BYTE g, BYTE r) {
    size_t n = 0;
    // i + 2 < size stops at the last complete triple.
    for (size_t i = 0; i + 2 < page.size(); i += 3) n += page[i] == b && page[i + 1] == g && page[i + 2] == r;
    return n;
}

TEST_F(PrinterDcTest, DriverCallOrderForOneDocument) {
    state->hooks = HOOK_BITBLT | HOOK_STRETCHBLT;
    HDC dc = Open();
    ASSERT_NE(dc, nullptr) << GetLastError();
    // The driver records that GDI handed it zeroed capabilities and offered all HS_DDI_MAX
    // standard patterns.
    EXPECT_TRUE(state->capsZeroedOnEntry);
    EXPECT_EQ(state->patternsOffered, static_cast<ULONG>(HS_DDI_MAX));
    // These answers come from the capabilities the test driver reports: a 160x120 page at 100 dots
    // per inch, with an offset of 10.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 160);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 120);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 100);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 10);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BANDING);
    DOCINFOW doc{sizeof(DOCINFOW), u"Order", nullptr, nullptr, 0};
    INT job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    ASSERT_GT(StartPage(dc), 0);
    PatBlt(dc, 0, 0, 10, 10, BLACKNESS);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));
    // Five DrvNextBand calls cover the 120 rows of the page in bands of 24 rows.
    EXPECT_EQ(state->ControlCalls(),
              (std::vector<std::string>{"DrvQueryDriverInfo", "DrvEnableDriver", "DrvEnablePDEV", "DrvCompletePDEV",
                                        "DrvEnableSurface", "DrvStartDoc", "DrvStartPage", "DrvStartBanding",
                                        "DrvNextBand", "DrvNextBand", "DrvNextBand", "DrvNextBand", "DrvNextBand",
                                        "DrvSendPage", "DrvEndDoc", "DrvDisableSurface", "DrvDisablePDEV",
                                        "DrvDisableDriver"}));
    EXPECT_EQ(state->jobId, static_cast<DWORD>(job));
    EXPECT_EQ(state->documentName, u"Order");
    EXPECT_EQ(state->endDocFlags, 0u);
    EXPECT_NE(state->hDriver, nullptr);
    EXPECT_EQ(state->port, u"USB001");  // the printer's own port when the caller names none
    EXPECT_TRUE(state->writeSucceeded);  // the driver wrote its job through GDI's printer handle
    char name[32];
    // The port file is named after the job number, padded with zeros to six digits, with .prn
    // appended. It holds one 24-bit page of 160 * 120 * 3 = 57600 bytes.
    std::snprintf(name, sizeof name, "%06d.prn", job);
    EXPECT_EQ(machine.ReadFile(std::string("C:\\Ports\\USB001\\") + name).size(), 160u * 120u * 3u);
    ExpectNoLeaks();
}

struct BandCase {
    const char* what;
    bool banding;
    LONG bandHeight;
    FLONG hooks;
};

const FLONG kAllHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                        HOOK_STROKEANDFILLPATH | HOOK_COPYBITS | HOOK_STRETCHBLTROP | HOOK_ALPHABLEND;

TEST_F(PrinterDcTest, BandedPagesComeOutAsTheSamePageDrawnWhole) {
    // The reference page is drawn with no bands and no hooks, so the engine draws the whole page
    // on one surface. Every later case must match it byte for byte.
    state->banding = false;
    state->hooks = 0;
    std::vector<BYTE> reference = PrintPage(DrawSamplePage);
    ASSERT_EQ(reference.size(), 160u * 120u * 3u);
    // The page really has its picture, polygon, text and hatching.
    EXPECT_GT(CountPixels(reference, 0, 0, 255), 1000u);   // red polygon
    EXPECT_GT(CountPixels(reference, 255, 0, 0), 20u);     // blue text
    EXPECT_GT(CountPixels(reference, 220, 220, 220), 50u); // its opaque background
    EXPECT_GT(CountPixels(reference, 0, 128, 0), 100u);    // hatch lines
    EXPECT_GT(CountPixels(reference, 128, 128, 128), 300u); // grey ellipse
    EXPECT_EQ(CountPixels(reference, 0, 0, 0) > 100u, true); // the wide pen

    // A band height of 7 does not divide 120: seventeen bands cover 119 rows, and an eighteenth
    // band of one row finishes the page.
    const BandCase cases[] = {
        {"bands, fallbacks", true, 24, 0},
        {"bands, hooks", true, 24, kAllHooks},
        {"odd bands, hooks", true, 7, kAllHooks},
        {"one band", true, 120, kAllHooks},
        {"whole page, hooks", false, 120, kAllHooks},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.what);
        state->Reset();
        state->banding = c.banding;
        state->bandHeight = c.bandHeight;
        state->hooks = c.hooks;
        std::vector<BYTE> page = PrintPage(DrawSamplePage);
        ASSERT_EQ(page.size(), reference.size());
        size_t differing = 0;
        for (size_t i = 0; i < page.size(); ++i) differing += page[i] != reference[i];
        EXPECT_EQ(differing, 0u);
        if (c.banding) {
            // Ceiling division gives the band count: (120 + 24 - 1) / 24 = 5, (120 + 7 - 1) / 7 =
            // 18 and (120 + 120 - 1) / 120 = 1.
            EXPECT_EQ(state->bandOrigins.size(), static_cast<size_t>((120 + c.bandHeight - 1) / c.bandHeight));
        }
    }
    ExpectNoLeaks();
}

TEST_F(PrinterDcTest, BandOriginsAndClipsFollowTheBands) {
    state->hooks = kAllHooks;
    PrintPage([](HDC dc) {
        BITMAPINFO info{};
        info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        BYTE bits[16] = {};
        // Rows 20 to 59 cross the edges of bands 0, 1 and 2; rows 26 to 45 lie inside band 1.
        StretchDIBits(dc, 0, 20, 10, 40, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY);
        StretchDIBits(dc, 20, 26, 10, 20, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    });
    // Every band's origin lies 24 rows below the previous one: 0, 24, 48, 72 and 96.
    ASSERT_EQ(state->bandOrigins.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(state->bandOrigins[i].y, static_cast<LONG>(24 * i));
    struct Expected {
        int band;
        BYTE complexity;
    };
    // Each drawing is offered only to the bands it touches.
    const Expected expected[] = {{0, DC_RECT}, {1, DC_RECT}, {1, DC_TRIVIAL}, {2, DC_RECT}};
    ASSERT_EQ(state->draws.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(state->draws[i].name, "DrvStretchBlt");
        EXPECT_EQ(state->draws[i].band, expected[i].band);
        EXPECT_EQ(state->draws[i].complexity, expected[i].complexity);
        const RECTL& clip = state->draws[i].clipBounds;
        // Each clip is given in band coordinates: the full width of 160 and the 24 rows of one
        // band.
        EXPECT_EQ(clip.left, 0);
        EXPECT_EQ(clip.top, 0);
        EXPECT_EQ(clip.right, 160);
        EXPECT_EQ(clip.bottom, 24);
    }
}

// A bottom-up 24-bit DIB of one pixel.
struct OnePixelDib {
    // One bottom-up pixel whose row is padded to four bytes. Its colour is stored as blue 10,
    // green 20, red 30.
    BITMAPINFO info{{sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, {}};
    BYTE bits[4] = {10, 20, 30, 0};
};

struct HookCase {
    const char* what;
    FLONG hook;
    const char* call;
    void (*draw)(HDC);
};

void PrintTo(const HookCase& c, std::ostream* os) { *os << c.what; }

class HookRouting : public PrinterDcTest, public ::testing::WithParamInterface<HookCase> {};

// The page is printed twice: once with no hooks, where the engine draws and the driver records
// nothing, then with one hook, where every recorded draw must be that hook's call. Both pages must
// match byte for byte.
TEST_P(HookRouting, HookedCallsReachTheDriverAndTheRestTheEngine) {
    const HookCase& c = GetParam();
    state->hooks = 0;
    std::vector<BYTE> fallback = PrintPage(c.draw);
    EXPECT_TRUE(state->draws.empty());
    state->Reset();
    state->hooks = c.hook;
    std::vector<BYTE> hooked = PrintPage(c.draw);
    ASSERT_FALSE(state->draws.empty());
    for (const auto& d : state->draws) EXPECT_EQ(d.name, c.call);
    EXPECT_EQ(hooked, fallback);
    // A page that is all white would mean nothing was drawn, and the comparison above would prove
    // nothing.
    EXPECT_NE(CountPixels(hooked, 255, 255, 255), hooked.size() / 3);  // something was drawn
}

INSTANTIATE_TEST_SUITE_P(
    Calls, HookRouting,
    ::testing::Values(
        HookCase{"pattern blit", HOOK_BITBLT, "DrvBitBlt", [](HDC dc) { PatBlt(dc, 5, 5, 50, 50, BLACKNESS); }},
        HookCase{"copy", HOOK_COPYBITS, "DrvCopyBits",
                 [](HDC dc) {
                     OnePixelDib dib;
                     // An unscaled copy of the DIB reaches the driver as DrvCopyBits.
                     // StretchDIBits with SRCCOPY reaches it as DrvStretchBlt, and with SRCINVERT
                     // as DrvStretchBltROP.
                     SetDIBitsToDevice(dc, 3, 30, 1, 1, 0, 0, 0, 1, dib.bits, &dib.info, DIB_RGB_COLORS);
                 }},
        HookCase{"stretch", HOOK_STRETCHBLT, "DrvStretchBlt",
                 [](HDC dc) {
                     OnePixelDib dib;
                     StretchDIBits(dc, 3, 3, 30, 60, 0, 0, 1, 1, dib.bits, &dib.info, DIB_RGB_COLORS, SRCCOPY);
                 }},
        HookCase{"stretch with an operation", HOOK_STRETCHBLTROP, "DrvStretchBltROP",
                 [](HDC dc) {
                     OnePixelDib dib;
                     StretchDIBits(dc, 3, 3, 30, 60, 0, 0, 1, 1, dib.bits, &dib.info, DIB_RGB_COLORS, SRCINVERT);
                 }},
        HookCase{"fill", HOOK_FILLPATH, "DrvFillPath",
                 [](HDC dc) {
                     SelectObject(dc, GetStockObject(NULL_PEN));
                     SelectObject(dc, GetStockObject(BLACK_BRUSH));
                     POINT pts[] = {{10, 10}, {100, 20}, {40, 100}};
                     Polygon(dc, pts, 3);
                 }},
        HookCase{"stroke", HOOK_STROKEPATH, "DrvStrokePath",
                 [](HDC dc) {
                     MoveToEx(dc, 0, 0, nullptr);
                     LineTo(dc, 150, 110);
                 }},
        HookCase{"stroke and fill", HOOK_STROKEANDFILLPATH, "DrvStrokeAndFillPath",
                 [](HDC dc) {
                     // Rectangle with the default pen and a grey brush both strokes and fills, so
                     // it arrives as a single stroke-and-fill call.
                     SelectObject(dc, GetStockObject(GRAY_BRUSH));
                     Rectangle(dc, 20, 20, 90, 70);
                 }},
        HookCase{"text", HOOK_TEXTOUT, "DrvTextOut", [](HDC dc) { TextOutW(dc, 5, 20, u"Hooked", 6); }}));

TEST_F(PrinterDcTest, EachBrushIsRealizedOnceForAllBands) {
    state->hooks = HOOK_BITBLT;
    PrintPage([](HDC dc) {
        HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(255, 0, 0));
        SelectObject(dc, hatch);
        PatBlt(dc, 0, 0, 160, 120, PATCOPY);
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(hatch);
    });
    // A fill of the whole page touches all five bands, so there are five draw calls. Yet the brush
    // is realized only once, because the realization is kept across bands.
    EXPECT_EQ(state->draws.size(), 5u);
    EXPECT_EQ(state->realizeCalls, 1);
    ExpectNoLeaks();
}

TEST_F(PrinterDcTest, AbortDocEndsTheDocumentAsAborted) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Aborted", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    PatBlt(dc, 0, 0, 10, 10, BLACKNESS);
    // The driver's end of document gets ED_ABORTDOC, and the document's open page goes with it, so
    // EndPage then fails.
    ASSERT_GT(AbortDoc(dc), 0);
    EXPECT_EQ(state->endDocFlags, static_cast<FLONG>(ED_ABORTDOC));
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    // A second document on the same context starts cleanly.
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_TRUE(DeleteDC(dc));  // deleting in a document aborts it
    EXPECT_EQ(state->endDocFlags, static_cast<FLONG>(ED_ABORTDOC));
    auto calls = state->ControlCalls();
    // Neither document sent a page.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrvSendPage"), 0);
    ExpectNoLeaks();
}

TEST_F(PrinterDcTest, InformationContextAnswersEscapesWithoutAJob) {
    // An information context loads the driver without enabling a surface: DrvEnableSurface is
    // never called, and the device is disabled once when the context is deleted.
    HDC ic = CreateICW(u"WINSPOOL", kPrinter, nullptr, nullptr);
    ASSERT_NE(ic, nullptr) << GetLastError();
    char out[8] = {};
    // The test driver answers its ping escape with four bytes, "pong".
    EXPECT_EQ(ExtEscape(ic, TESTDRV_ESC_PING, 0, nullptr, sizeof(out), out), 4);
    EXPECT_EQ(std::string(out, 4), "pong");
    DWORD asked = TESTDRV_ESC_PING;
    // QUERYESCSUPPORT answers 1 both for the driver's own escape and for NEWFRAME.
    EXPECT_EQ(Escape(ic, QUERYESCSUPPORT, 4, reinterpret_cast<LPCSTR>(&asked), nullptr), 1);
    asked = NEWFRAME;
    EXPECT_EQ(Escape(ic, QUERYESCSUPPORT, 4, reinterpret_cast<LPCSTR>(&asked), nullptr), 1);
    // A negative input size is refused, and the call returns -1.
    EXPECT_EQ(ExtEscape(ic, TESTDRV_ESC_PING, -1, nullptr, 0, nullptr), -1);
    DOCINFOW doc{sizeof(DOCINFOW), u"No", nullptr, nullptr, 0};
    // An information context cannot start a document.
    EXPECT_EQ(StartDocW(ic, &doc), SP_ERROR);
    EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 160);
    ASSERT_TRUE(DeleteDC(ic));
    auto calls = state->ControlCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrvEnableSurface"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrvDisablePDEV"), 1);
    ExpectNoLeaks();
}

TEST_F(PrinterDcTest, ResetDCInADocumentMovesToANewDevice) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Reset", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = DM_PRINTQUALITY;
    dm.dmPrintQuality = 300;
    // Between pages, ResetDCW keeps the same handle and moves it to a device built from the new
    // mode, which reports a dmPrintQuality of 300 as its horizontal resolution.
    EXPECT_EQ(ResetDCW(dc, &dm), dc);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
    state->calls.clear();
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));
    ExpectNoLeaks();
}

TEST_F(PrinterDcTest, ResetDCCallOrder) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Reset", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    state->calls.clear();
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    EXPECT_EQ(ResetDCW(dc, &dm), dc);
    // The new device is enabled, handed the old one's state through DrvResetPDEV, completed and
    // given a surface. Only after that are the old surface and device disabled.
    EXPECT_EQ(state->ControlCalls(),
              (std::vector<std::string>{"DrvEnablePDEV", "DrvResetPDEV", "DrvCompletePDEV", "DrvEnableSurface",
                                        "DrvDisableSurface", "DrvDisablePDEV"}));
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_EQ(ResetDCW(dc, &dm), nullptr);  // not within a page
    ASSERT_GT(EndPage(dc), 0);
    DEVMODEW bad{};
    bad.dmSize = 8;
    // A dmSize smaller than the structure's header is refused.
    EXPECT_EQ(ResetDCW(dc, &bad), nullptr);
    ASSERT_GT(EndDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));
    ExpectNoLeaks();
}

// A null lastCall marks a failure that comes before the driver is ever called.
struct FailureCase {
    const char* what;
    platform::gdi::FailPoint point;
    const char* lastCall;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class EnableFailure : public PrinterDcTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EnableFailure, CreateDCFailsAndLeavesNothingBehind) {
    // Without an index, the very next operation of this kind fails, here during CreateDCW.
    platform::gdi::FailAt(GetParam().point);
    SetLastError(0);
    EXPECT_EQ(Open(), nullptr);
    EXPECT_NE(GetLastError(), 0u);
    platform::gdi::ClearFailures();
    if (GetParam().lastCall) {
        ASSERT_FALSE(state->calls.empty());
        // When the surface cannot be made, the driver has already been enabled, so the unwinding
        // ends with DrvDisableDriver.
        EXPECT_EQ(state->ControlCalls().back(), GetParam().lastCall);
    }
    ExpectNoLeaks();
    // The next context works again.
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(DeleteDC(dc));
    ExpectNoLeaks();
}

INSTANTIATE_TEST_SUITE_P(Points, EnableFailure,
                         ::testing::Values(FailureCase{"surface", platform::gdi::FailPoint::CreateBitmap,
                                                       "DrvDisableDriver"},
                                           FailureCase{"library", platform::gdi::FailPoint::LoadDriver, nullptr}));

TEST_F(PrinterDcTest, RefusedBandingFailsThePage) {
    // The driver refuses DrvStartBanding, so the page cannot be rendered: EndPage fails and
    // DrvSendPage is never called.
    state->refuseStartBanding = true;
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Refused", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    auto calls = state->ControlCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrvSendPage"), 0);
    // A document that lost a page is not printed: the driver ends it as aborted, the spooler
    // job goes, and EndDoc fails.
    SetLastError(0xBEEF);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    EXPECT_EQ(state->endDocFlags, static_cast<FLONG>(ED_ABORTDOC));
    // The job is gone from the printer's queue, and nothing reached the port.
    EXPECT_EQ(testing_support::QueuedJobCount(kPrinter), 0u);
    EXPECT_TRUE(PortIsEmpty());
    // The next document of the context starts afresh and ends normally.
    state->refuseStartBanding = false;
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    // A normal document end passes flags of 0 to the driver.
    EXPECT_EQ(state->endDocFlags, 0u);
    ASSERT_TRUE(DeleteDC(dc));
}

// A driver whose document end fails has not printed the document: EndDoc fails with the
// driver's error and the spooler job is aborted rather than sent.
TEST_F(PrinterDcTest, FailedDriverDocumentEndAbortsTheJob) {
    // The driver's end-of-document call fails, although it was asked for a normal end, which is
    // why its flags stay 0 below.
    state->failEndDoc = true;
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Unfinished", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    PatBlt(dc, 0, 0, 10, 10, BLACKNESS);
    ASSERT_GT(EndPage(dc), 0);
    SetLastError(0xBEEF);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    EXPECT_EQ(state->endDocFlags, 0u);
    EXPECT_EQ(testing_support::QueuedJobCount(kPrinter), 0u);
    EXPECT_TRUE(PortIsEmpty());
    EXPECT_EQ(EndDoc(dc), SP_ERROR);  // the document is over
    ASSERT_TRUE(DeleteDC(dc));
    ExpectNoLeaks();
}

TEST_F(PrinterDcTest, UnknownPrinterAndBadDeviceModeAreRefused) {
    SetLastError(0);
    // A printer that is not installed gives no context and sets the last error.
    EXPECT_EQ(CreateDCW(u"WINSPOOL", u"No Such Printer", nullptr, nullptr), nullptr);
    EXPECT_NE(GetLastError(), 0u);
    DEVMODEW bad{};
    // A dmSize of 4 is too small to be a device mode, so creation fails with
    // ERROR_INVALID_PARAMETER.
    bad.dmSize = 4;
    EXPECT_EQ(CreateDCW(u"WINSPOOL", kPrinter, nullptr, &bad), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    EXPECT_FALSE(PatBlt(dc, 0, 0, 1, 1, BLACKNESS));  // drawing outside a page is refused
    EXPECT_EQ(StartPage(dc), SP_ERROR);               // no document yet
    ASSERT_TRUE(DeleteDC(dc));
    ExpectNoLeaks();
}

// ---- Driver call sequences with their key arguments ------------------------------------------

// How a one-page document ends.
enum class DocumentEnd { Normal, AbortDoc, DeleteInDocument, FailedPage };

struct SequenceCase {
    const char* what;
    DocumentEnd end;
    bool refuseBanding;
    // Control calls from DrvStartDoc on; "{job}" stands for the spooler job id.
    std::vector<std::string> expected;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.what; }

class DriverSequence : public PrinterDcTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(DriverSequence, NamedCallsCarryTheJobAndTheEndFlags) {
    const SequenceCase& c = GetParam();
    state->refuseStartBanding = c.refuseBanding;
    HDC dc = Open();
    ASSERT_NE(dc, nullptr) << GetLastError();
    // The keyed calls are cleared after the context is open, so the expected lists start at
    // DrvStartDoc and leave out the enable calls.
    state->keyedCalls.clear();
    DOCINFOW doc{sizeof(DOCINFOW), u"Sequence", nullptr, nullptr, 0};
    INT job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    ASSERT_GT(StartPage(dc), 0);
    PatBlt(dc, 0, 0, 10, 10, BLACKNESS);
    switch (c.end) {
        case DocumentEnd::Normal:
            ASSERT_GT(EndPage(dc), 0);
            ASSERT_GT(EndDoc(dc), 0);
            break;
        case DocumentEnd::AbortDoc:
            ASSERT_GT(AbortDoc(dc), 0);
            break;
        case DocumentEnd::DeleteInDocument:
            // No call here: the DeleteDC below ends the document as aborted.
            break;
        case DocumentEnd::FailedPage:
            EXPECT_EQ(EndPage(dc), SP_ERROR);
            EXPECT_EQ(EndDoc(dc), SP_ERROR);
            break;
    }
    ASSERT_TRUE(DeleteDC(dc));
    std::vector<std::string> expected;
    for (std::string call : c.expected) {
        // "{job}" is five characters long, and the job number StartDocW returned takes its place.
        if (auto at = call.find("{job}"); at != std::string::npos) call.replace(at, 5, std::to_string(job));
        expected.push_back(call);
    }
    EXPECT_EQ(state->KeyedControlCalls(), expected);
    ExpectNoLeaks();
}

// DrvStartBanding and one DrvNextBand for each of the five 24-row bands of a 120-row page.
const std::vector<std::string> kBands = {"DrvStartBanding", "DrvNextBand", "DrvNextBand",
                                         "DrvNextBand",     "DrvNextBand", "DrvNextBand"};

// Joins the parts in the order given, into one expected call list.
std::vector<std::string> Calls(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

const std::vector<std::string> kClose = {"DrvDisableSurface", "DrvDisablePDEV", "DrvDisableDriver"};

// In the refused case DrvStartBanding is recorded, but no DrvNextBand or DrvSendPage follows, and
// the document ends with ED_ABORTDOC.
INSTANTIATE_TEST_SUITE_P(
    Ends, DriverSequence,
    ::testing::Values(
        SequenceCase{"printed", DocumentEnd::Normal, false,
                     Calls({{"DrvStartDoc job={job}", "DrvStartPage"}, kBands,
                            {"DrvSendPage", "DrvEndDoc flags=0"}, kClose})},
        SequenceCase{"aborted", DocumentEnd::AbortDoc, false,
                     Calls({{"DrvStartDoc job={job}", "DrvStartPage", "DrvEndDoc ED_ABORTDOC"}, kClose})},
        SequenceCase{"deleted in the document", DocumentEnd::DeleteInDocument, false,
                     Calls({{"DrvStartDoc job={job}", "DrvStartPage", "DrvEndDoc ED_ABORTDOC"}, kClose})},
        SequenceCase{"page refused by the driver", DocumentEnd::FailedPage, true,
                     Calls({{"DrvStartDoc job={job}", "DrvStartPage", "DrvStartBanding", "DrvEndDoc ED_ABORTDOC"},
                            kClose})}));

}  // namespace

namespace {

// Pictures large enough to be recorded in a pixel file: a picture of two colours, upper half
// and lower half, whose buffer is painted over right after the call.
struct TwoColourPicture {
    // 640 * 640 * 3 = 1,228,800 bytes of pixels.
    static constexpr LONG kSide = 640;  // 640 x 640 x 3 bytes: over a megabyte
    // 640 * 3 = 1920 is already a multiple of four, so rows need no padding.
    static constexpr LONG kStride = (kSide * 3 + 3) & ~3;
    // These colours are static so that each case can set them before Draw runs. PrintPage accepts
    // only a plain function pointer, which cannot carry them.
    static inline BYTE upper[3] = {0, 0, 255};  // B, G, R
    static inline BYTE lower[3] = {255, 0, 0};

    static void Draw(HDC dc) {
        std::vector<BYTE> bits(size_t(kStride) * kSide);
        // Row 0 is the bottom of a bottom-up DIB, so rows below 320 take the lower colour.
        for (LONG y = 0; y < kSide; ++y)  // bottom-up: the first rows are the lower half
            for (LONG x = 0; x < kSide; ++x)
                std::memcpy(&bits[size_t(y) * kStride + 3 * x], y < kSide / 2 ? lower : upper, 3);
        BITMAPINFO info{};
        info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kSide, kSide, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        // StretchDIBits returns the number of scan lines used, all 640. The picture is scaled down
        // to the whole 160x120 page.
        EXPECT_EQ(StretchDIBits(dc, 0, 0, 160, 120, 0, 0, kSide, kSide, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY),
                  kSide);
        // No page may show this grey: each must keep the picture as it was at the call, not what
        // the buffer holds later.
        std::fill(bits.begin(), bits.end(), BYTE(0x80));  // the caller's buffer is its own again
    }
};

}  // namespace

TEST_F(PrinterDcTest, LargePicturesComeOutAsTheyWereAtTheCall) {
    struct Case {
        const char* name;
        bool banding;
        LONG bandHeight;
        FLONG hooks;
        BYTE upper[3], lower[3];
    };
    // One page after another: each page's picture is kept in the file the last one left.
    const Case cases[] = {
        {"bands, fallbacks", true, 24, 0, {0, 0, 255}, {255, 0, 0}},
        {"bands, hooks", true, 24, kAllHooks, {0, 255, 0}, {0, 0, 255}},
        {"odd bands, hooks", true, 7, kAllHooks, {255, 0, 0}, {0, 255, 0}},
        {"whole page", false, 120, kAllHooks, {10, 20, 30}, {40, 50, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->Reset();
        state->banding = c.banding;
        state->bandHeight = c.bandHeight;
        state->hooks = c.hooks;
        std::memcpy(TwoColourPicture::upper, c.upper, 3);
        std::memcpy(TwoColourPicture::lower, c.lower, 3);
        std::vector<BYTE> page = PrintPage(&TwoColourPicture::Draw);
        ASSERT_EQ(page.size(), 160u * 120u * 3u);
        // Each half of the picture covers 60 of the page's 120 rows: 160 * 60 = 9600 pixels.
        EXPECT_EQ(CountPixels(page, c.upper[0], c.upper[1], c.upper[2]), 160u * 60u);
        EXPECT_EQ(CountPixels(page, c.lower[0], c.lower[1], c.lower[2]), 160u * 60u);
        EXPECT_EQ(CountPixels(page, 0x80, 0x80, 0x80), 0u);
    }
    ExpectNoLeaks();
}
