// printhost print, run against the platform's test graphics driver: pictures land on the
// page fitted, centred and upright, one page each, in one job at the port; the device mode
// carries the command line's choices; and every error (printer, paper, picture, command
// line, a job cancelled in the spooler) leaves nothing at the port and no job behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pictures/picture_io.h"
#include "platform/gdi_hooks.h"
#include "platform/text.h"
#include <CLI/CLI.hpp>

#include "exif_orientation.h"
#include "print_command.h"
#include "run_printhost.h"
#include "temp_machine.h"
#include "test_driver.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kPrinter = u"Photo Test Printer";
constexpr const char* kPrinterUtf8 = "Photo Test Printer";

// Three bytes in blue, green, red order, the order in which both the picture rows written here and
// the driver's page read by PageAt keep a pixel's channels; kRed therefore has r = 255.
struct Bgr {
    BYTE b, g, r;
};
constexpr Bgr kRed{0, 0, 255};
constexpr Bgr kBlue{255, 0, 0};

// A picture of one colour, or of two: `top` over the upper half, `bottom` under it.
pictures::Picture MakeColours(uint32_t w, uint32_t h, Bgr top, Bgr bottom) {
    // The picture is returned even when MakePicture fails, because EXPECT_TRUE only records the
    // failure and does not end the test.
    pictures::Picture p;
    std::string error;
    EXPECT_TRUE(pictures::MakePicture(w, h, p, error)) << error;
    for (uint32_t y = 0; y < h; ++y)  // y from the top
        for (uint32_t x = 0; x < w; ++x) {
            // Rows are stored bottom-up, 3 bytes a pixel: with h = 30, the top row y = 0 lives at
            // stored row 29. Stride may pad a row beyond 3 * w bytes.
            BYTE* px = p.bits.data() + (h - 1 - y) * p.stride() + 3 * x;
            // With an odd height the middle row takes `bottom`: for h = 3, h / 2 is 1, so only y =
            // 0 is `top`. A picture one pixel high is all `bottom`.
            Bgr c = y < h / 2 ? top : bottom;
            px[0] = c.b;
            px[1] = c.g;
            px[2] = c.r;
        }
    return p;
}

// Writes a 14-byte file header, then the picture's 40-byte info header as it stands, then its rows
// unchanged. This requires p.header to be exactly 40 bytes, and it leaves the four bytes at
// offsets 6 to 9 zero.
void WriteBmp(const fs::path& file, const pictures::Picture& p) {
    std::vector<uint8_t> out(14);
    // The pixels start after both headers, at byte 54, and the size field counts the whole file.
    uint32_t offset = 14 + 40, size = offset + static_cast<uint32_t>(p.bits.size());
    out[0] = 'B';
    out[1] = 'M';
    std::memcpy(&out[2], &size, 4);
    std::memcpy(&out[10], &offset, 4);
    const auto* header = reinterpret_cast<const uint8_t*>(&p.header);
    out.insert(out.end(), header, header + 40);
    out.insert(out.end(), p.bits.begin(), p.bits.end());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// Writes the bytes exactly as given, so an empty string makes an empty file.
void WriteBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Each test gets its own machine with the test driver installed and one printer, "Photo Test
// Printer", on port USB001. SetUp must finish before any helper that reads `state` or `files`.
class PrintTest : public testing_support::MachineTest {
protected:
    // Copies the driver binary under the name the spooler is given, in the version-3 folder that
    // matches cVersion, and registers driver and printer. It then loads the same module to reach
    // its recorded state and takes the object-count baseline last.
    void SetUp() override {
        WCHAR folder[MAX_PATH] = {};
        DWORD needed = 0;
        // sizeof folder counts bytes, not characters, as this call expects. An ASSERT here ends
        // SetUp and leaves `module` null.
        ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder,
                                               &needed));
        std::u16string driverPath = std::u16string(folder) + u"\\3\\PHOTOTEST.DLL";
        fs::path host = machine.Host(platform::ToUtf8(driverPath));
        fs::create_directories(host.parent_path());
        fs::copy_file(testing_support::BuildBinDir() / "gdi_test_driver.so", host, fs::copy_options::overwrite_existing);
        // The model's description tells the printer's papers.
        fs::copy_file(testing_support::BuildBinDir() / "model" / "RT310VE.DAT", host.parent_path() / "PHOTOTEST.DAT",
                      fs::copy_options::overwrite_existing);
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = const_cast<LPWSTR>(u"Photo Test Driver");
        driver.pDriverPath = const_cast<LPWSTR>(u"PHOTOTEST.DLL");
        driver.pDataFile = const_cast<LPWSTR>(u"PHOTOTEST.DAT");
        driver.pConfigFile = const_cast<LPWSTR>(u"PHOTOTESTUI.DLL");
        // The dependent-files field is a list of strings ended by an empty one; two null
        // characters make it an empty list.
        static const char16_t none[] = u"\0";
        driver.pDependentFiles = const_cast<LPWSTR>(none);
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) << GetLastError();
        AddTestPrinter(kPrinter, nullptr);
        // Loaded from the same path the driver was registered with. Tests set the page size and
        // hooks through `state` and read back calls, page pixels, flags and document name from it.
        module = LoadLibraryW(driverPath.c_str());
        ASSERT_NE(module, nullptr) << GetLastError();
        auto get = reinterpret_cast<TestDriverStateFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "TestDriverState_Get")));
        ASSERT_NE(get, nullptr);
        state = get();
        // Resets the state so nothing recorded before this test counts.
        state->Reset();
        files = machine.root() / "pictures";
        fs::create_directories(files);
        // Taken after every setup step, so ExpectNoLeaks measures only what the runs left behind.
        baseline = platform::gdi::CountLiveObjects();
    }

    void TearDown() override {
        // `module` is null if SetUp stopped before loading it. After FreeLibrary, `state` points
        // into the freed module and must not be used.
        if (module) FreeLibrary(module);
    }

    // Every printer added shares the test driver and port USB001, so PortFiles and the driver
    // state see all of them. A null devmode gives the printer no device mode of its own.
    void AddTestPrinter(const char16_t* name, DEVMODEW* devmode) {
        PRINTER_INFO_2W info{};
        info.pPrinterName = const_cast<LPWSTR>(name);
        info.pPortName = const_cast<LPWSTR>(u"USB001");
        info.pDriverName = const_cast<LPWSTR>(u"Photo Test Driver");
        info.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
        info.pDevMode = devmode;
        HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        // An ASSERT inside a void helper returns only from the helper, not from the calling test.
        ASSERT_NE(printer, nullptr) << GetLastError();
        ClosePrinter(printer);
    }

    fs::path Png(const std::string& name, const pictures::Picture& p) {
        std::string error;
        // The path is returned even if writing failed; the failure is only recorded. A file of the
        // same name is overwritten.
        EXPECT_TRUE(pictures::WritePng(files / name, pictures::ViewOf(p), error)) << error;
        return files / name;
    }

    struct Outcome {
        // Stays -1 only if RunProgram never set it.
        int code = -1;
        std::string out, err;
    };

    // "printhost print ARGS" on this machine, run in this process.
    Outcome Run(std::vector<std::string> args, const printhost::PrintHooks& hooks = {}) {
        std::ostringstream out, err;
        std::vector<std::string> line{"--machine", machine.root().string(), "print"};
        line.insert(line.end(), args.begin(), args.end());
        Outcome o;
        o.code = printhost::RunProgram(line, testing_support::BuildBinDir() / "printhost", out, err,
                                       [&](CLI::App& app, printhost::Program& program) {
                                           printhost::RegisterPrintCommand(app, program, hooks);
                                       });
        o.out = out.str();
        o.err = err.str();
        return o;
    }

    // The files the port received.
    std::vector<fs::path> PortFiles() const {
        std::vector<fs::path> out;
        std::error_code ec;
        // The error_code form turns a missing port folder into an empty list instead of an
        // exception.
        for (const auto& e : fs::directory_iterator(machine.Host("C:\\Ports\\USB001"), ec)) out.push_back(e.path());
        return out;
    }

    // Returns 0xFFFFFFFF when the printer cannot be opened, so an expected count of 0 fails rather
    // than passes.
    DWORD QueuedJobs() const {
        HANDLE printer = nullptr;
        if (!OpenPrinterW(kPrinter, &printer, nullptr)) return 0xFFFFFFFF;
        DWORD needed = 0, count = 0;
        // The first call only learns the buffer size for jobs 0 to 99 at level 1. The buffer is at
        // least one byte, so data() is never null.
        EnumJobsW(printer, 0, 100, 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed ? needed : 1);
        // A failed enumeration counts as no jobs.
        if (!EnumJobsW(printer, 0, 100, 1, buffer.data(), needed, &needed, &count)) count = 0;
        ClosePrinter(printer);
        return count;
    }

    int Count(const std::string& call) const {
        int n = 0;
        // Counts exact matches of the driver entry name in the order-preserving call log.
        for (const auto& c : state->calls) n += c == call;
        return n;
    }

    Bgr PageAt(LONG x, LONG y) const {
        // The page is rows of width * 3 bytes with no padding, y = 0 at the top, read in Bgr
        // order. Callers must keep x below width and y below height.
        const BYTE* p = state->page.data() + (static_cast<size_t>(y) * state->width + x) * 3;
        return Bgr{p[0], p[1], p[2]};
    }

    // The bounds of the page's pixels that are not white.
    RECT Inked() const {
        // Starts inverted (left = width, right = 0), so a page with no ink returns left > right
        // and fails every bound check. Right and bottom are exclusive.
        RECT r{state->width, state->height, 0, 0};
        for (LONG y = 0; y < state->height; ++y)
            for (LONG x = 0; x < state->width; ++x) {
                Bgr c = PageAt(x, y);
                // Any channel below 250 counts as ink, so near-white blends at the edges of the
                // picture are left out.
                if (c.b < 250 || c.g < 250 || c.r < 250) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
            }
        return r;
    }

    void ExpectNoLeaks() {
        // Compares device contexts, surfaces, objects and drivers against the counts taken at the
        // end of SetUp.
        platform::gdi::LiveObjects now = platform::gdi::CountLiveObjects();
        EXPECT_EQ(now.dcs, baseline.dcs);
        EXPECT_EQ(now.surfaces, baseline.surfaces);
        EXPECT_EQ(now.objects, baseline.objects);
        EXPECT_EQ(now.drivers, baseline.drivers);
    }

    fs::path files;
    HMODULE module = nullptr;
    TestDriverState* state = nullptr;
    platform::gdi::LiveObjects baseline;
};

bool SameColour(Bgr a, Bgr b, int tolerance) {
    // The BYTE channels are promoted to int before subtracting, so a difference like 0 - 255 gives
    // -255, not a wrapped value.
    return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.r - b.r) <= tolerance;
}

// Page and picture sizes are in pixels. `expected` is the ink rectangle with exclusive right and
// bottom, and `hooks` are the drawing calls the driver claims to handle itself.
struct FitCase {
    const char* what;
    LONG pageW, pageH;
    uint32_t pictureW, pictureH;
    RECT expected;
    FLONG hooks;
};

TEST_F(PrintTest, EachPictureIsFittedCentredAndUpright) {
    // The scale is the smaller of pageW/pictureW and pageH/pictureH. For example, 3 x 1 on 160 x
    // 120 scales by 53.33 to 160 x 53.33, rounded to 53, with top (120 - 53) / 2 = 33. A 1000 x 1
    // picture rounds to 0 rows, keeps 1, and sits at row 59.
    const FitCase cases[] = {
        {"same shape fills the page", 160, 120, 40, 30, {0, 0, 160, 120}, 0},
        {"square on a wide page", 160, 120, 100, 100, {20, 0, 140, 120}, 0},
        {"wide picture", 160, 120, 320, 60, {0, 45, 160, 75}, 0},
        {"tall picture", 160, 120, 30, 90, {60, 0, 100, 120}, 0},
        {"one pixel is enlarged", 160, 120, 1, 1, {20, 0, 140, 120}, 0},
        {"rounded height", 160, 120, 3, 1, {0, 33, 160, 86}, 0},
        // Sizes rounded to the nearest pixel also when the fraction is a half or more.
        {"height 106.67 rounds up", 160, 120, 3, 2, {0, 6, 160, 113}, 0},
        {"width 85.71 rounds up", 160, 120, 5, 7, {37, 0, 123, 120}, 0},
        {"width 7.5 rounds up", 160, 120, 1, 16, {76, 0, 84, 120}, 0},
        {"a sliver keeps one row", 160, 120, 1000, 1, {0, 59, 160, 60}, 0},
        {"wide picture on a tall page", 120, 160, 200, 100, {0, 50, 120, 110}, 0},
        {"square, driver stretches", 160, 120, 100, 100, {20, 0, 140, 120}, HOOK_STRETCHBLT | HOOK_BITBLT},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset before each case, so calls and page pixels of earlier cases don't count. Page size
        // and hooks are set after the reset.
        state->Reset();
        state->width = c.pageW;
        state->height = c.pageH;
        state->hooks = c.hooks;
        // The same file name is rewritten for every case.
        fs::path file = Png("fit.png", MakeColours(c.pictureW, c.pictureH, kRed, kBlue));
        Outcome o = Run({"--printer", kPrinterUtf8, file.string()});
        ASSERT_EQ(o.code, 0) << o.err;
        // Exactly one page of the configured size was drawn.
        ASSERT_EQ(state->page.size(), static_cast<size_t>(c.pageW * c.pageH * 3));
        RECT inked = Inked();
        EXPECT_EQ(inked.left, c.expected.left);
        EXPECT_EQ(inked.top, c.expected.top);
        EXPECT_EQ(inked.right, c.expected.right);
        EXPECT_EQ(inked.bottom, c.expected.bottom);
        // A picture one row high has no top half (MakeColours gives it all `bottom`), so only
        // pictures taller than one row check which way up they are.
        if (c.pictureH > 1) {
            // The picture's top row is at the top of the page.
            LONG midX = (c.expected.left + c.expected.right) / 2;
            // Samples a quarter of the inked height in from the top and from the bottom, away from
            // the band where scaling blends red into blue; tolerance 8 allows for that blending.
            LONG quarter = (c.expected.bottom - c.expected.top) / 4;
            EXPECT_TRUE(SameColour(PageAt(midX, c.expected.top + quarter), kRed, 8));
            EXPECT_TRUE(SameColour(PageAt(midX, c.expected.bottom - 1 - quarter), kBlue, 8));
        }
        if (c.hooks & HOOK_STRETCHBLT) {
            // With HOOK_STRETCHBLT set, the driver's own stretch entry must have been used at
            // least once.
            EXPECT_GT(Count("DrvStretchBlt"), 0);
        }
    }
    ExpectNoLeaks();
}

// A photo stored turned, with the EXIF orientation tag saying how to show it, prints as a
// viewer shows it: upright, its shape as shown.
TEST_F(PrintTest, TurnedPhotosPrintAsTheirViewerShowsThem) {
    // Stored: red over blue on the left, green over black on the right, 48 x 32 pixels.
    constexpr Bgr kGreen{0, 255, 0}, kBlack{0, 0, 0};
    // The stored picture's quadrants are red (top left), green (top right), blue (bottom left) and
    // black (bottom right), so each orientation moves four distinct colours.
    pictures::Picture stored = MakeColours(48, 32, kRed, kBlue);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 24; x < 48; ++x) {
            // Same bottom-up row addressing as in MakeColours; x from 24 covers the right half.
            BYTE* px = stored.bits.data() + (31 - y) * stored.stride() + 3 * x;
            const Bgr c = y < 16 ? kGreen : kBlack;
            px[0] = c.b;
            px[1] = c.g;
            px[2] = c.r;
        }
    std::string error;
    // Quality 100 keeps the four colours close; the checks still allow 24 per channel.
    ASSERT_TRUE(pictures::WriteJpeg(files / "stored.jpg", pictures::ViewOf(stored), 100, error)) << error;
    std::ifstream in(files / "stored.jpg", std::ios::binary);
    // Reads the whole JPEG; the `{}` is the end-of-stream iterator.
    const std::string jpeg((std::istreambuf_iterator<char>(in)), {});
    const struct {
        uint16_t tag;
        Bgr topLeft, topRight, bottomLeft, bottomRight;  // as shown
    } cases[] = {
        {1, kRed, kGreen, kBlue, kBlack},  {2, kGreen, kRed, kBlack, kBlue}, {3, kBlack, kBlue, kGreen, kRed},
        {4, kBlue, kBlack, kRed, kGreen},  {5, kRed, kBlue, kGreen, kBlack}, {6, kBlue, kRed, kBlack, kGreen},
        {7, kBlack, kGreen, kBlue, kRed},  {8, kGreen, kBlack, kRed, kBlue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.tag));
        state->Reset();
        state->width = 160;
        state->height = 160;
        // turned.jpg is written for each case from the same coded bytes with that tag.
        WriteBytes(files / "turned.jpg", testing_support::WithExifOrientation(jpeg, c.tag));
        Outcome o = Run({"--printer", kPrinterUtf8, (files / "turned.jpg").string()});
        ASSERT_EQ(o.code, 0) << o.err;
        ASSERT_EQ(state->page.size(), size_t{160 * 160 * 3});
        const RECT inked = Inked();
        // Tags 5 to 8 swap width and height. Upright, 48 x 32 on a 160 x 160 page scales by 160/48
        // to 160 x 106.67, rounded to 107; turned, it is shown 32 x 48 and prints 107 x 160.
        const bool turned = c.tag >= 5;
        EXPECT_EQ(inked.right - inked.left, turned ? 107 : 160);
        EXPECT_EQ(inked.bottom - inked.top, turned ? 160 : 107);
        const LONG w = inked.right - inked.left, h = inked.bottom - inked.top;
        // Samples the centre of each quadrant of the inked area: at(1, 0) with w = 160 reads x =
        // left + 120, y = top + h / 4.
        auto at = [&](int qx, int qy) { return PageAt(inked.left + w * (1 + 2 * qx) / 4, inked.top + h * (1 + 2 * qy) / 4); };
        EXPECT_TRUE(SameColour(at(0, 0), c.topLeft, 24));
        EXPECT_TRUE(SameColour(at(1, 0), c.topRight, 24));
        EXPECT_TRUE(SameColour(at(0, 1), c.bottomLeft, 24));
        EXPECT_TRUE(SameColour(at(1, 1), c.bottomRight, 24));
    }
    ExpectNoLeaks();
}

TEST_F(PrintTest, JpegPngAndBmpPicturesPrint) {
    const Bgr colour{40, 160, 220};
    // A single colour, so any spot on the picture can be compared.
    pictures::Picture picture = MakeColours(40, 30, colour, colour);
    std::string error;
    ASSERT_TRUE(pictures::WriteJpeg(files / "photo.jpg", pictures::ViewOf(picture), 95, error)) << error;
    WriteBmp(files / "photo.bmp", picture);
    Png("photo.png", picture);
    const struct {
        const char* file;
        int tolerance;
    } cases[] = {{"photo.jpg", 10}, {"photo.bmp", 0}, {"photo.png", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        state->Reset();
        Outcome o = Run({"--printer", kPrinterUtf8, (files / c.file).string()});
        ASSERT_EQ(o.code, 0) << o.err;
        // The document is named after the file name alone, without its folder.
        EXPECT_EQ(state->documentName, platform::ToUtf16(c.file));
        // At the default 160 x 120 page a 40 x 30 picture fills the page, so both the centre and
        // (2, 2) lie on the picture. The corner gets 8 more tolerance for edge blending.
        EXPECT_TRUE(SameColour(PageAt(80, 60), colour, c.tolerance));
        EXPECT_TRUE(SameColour(PageAt(2, 2), colour, c.tolerance + 8));
    }
}

TEST_F(PrintTest, SeveralPicturesMakeOneJobWithAPagePerPicture) {
    fs::path a = Png("a.png", MakeColours(40, 30, kRed, kRed));
    fs::path b = Png("b.png", MakeColours(30, 40, kBlue, kBlue));
    fs::path c = Png("c.png", MakeColours(8, 8, kRed, kBlue));
    Outcome o = Run({"--printer", kPrinterUtf8, a.string(), b.string(), c.string()});
    ASSERT_EQ(o.code, 0) << o.err;
    // Three pictures make one document with a page started and sent for each.
    EXPECT_EQ(Count("DrvStartDoc"), 1);
    EXPECT_EQ(Count("DrvStartPage"), 3);
    EXPECT_EQ(Count("DrvSendPage"), 3);
    EXPECT_EQ(Count("DrvEndDoc"), 1);
    // Flags 0 mean the document ended normally, not with ED_ABORTDOC.
    EXPECT_EQ(state->endDocFlags, 0u);
    EXPECT_EQ(state->documentName, u"a.png");  // the first picture names the document
    // The test driver's page keeps its shape whatever the orientation asked for.
    EXPECT_NE(o.out.find("page 1/3: a.png (landscape) ... sent\npage 2/3: b.png (landscape) ... sent\n"
                         "page 3/3: c.png (landscape) ... sent\n"),
              std::string::npos)
        << o.out;
    // The job reaches the port as one file holding all three 160 x 120 pages at 3 bytes a pixel.
    auto port = PortFiles();
    ASSERT_EQ(port.size(), 1u);
    EXPECT_EQ(fs::file_size(port[0]), 3u * 160u * 120u * 3u);
    EXPECT_EQ(QueuedJobs(), 1u) << "the queue keeps the job while it waits at the port";
    ExpectNoLeaks();
}

TEST_F(PrintTest, TheMachinesOnlyPrinterIsUsedWhenNoneIsNamed) {
    fs::path a = Png("a.png", MakeColours(4, 3, kRed, kRed));
    // With only one printer on the machine, no --printer is needed.
    Outcome o = Run({a.string()});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Count("DrvSendPage"), 1);

    // With two printers the choice is ambiguous: the run must fail with the usage code, point to
    // --printer and start no document.
    AddTestPrinter(u"Second Printer", nullptr);
    state->Reset();
    o = Run({a.string()});
    EXPECT_EQ(o.code, printhost::kUsage);
    EXPECT_NE(o.err.find("--printer"), std::string::npos) << o.err;
    EXPECT_EQ(Count("DrvStartDoc"), 0);
}

// `choices` holds copies, paper name and orientation in that order, as the cases' initialisers
// show; 0 and "" leave a choice unmade. `form` is the expected form name.
struct DevmodeCase {
    const char* what;
    printhost::PrintChoices choices;
    DWORD fields;  // the fields expected set
    SHORT copies, paperSize, orientation;
    const char16_t* form;
};

TEST_F(PrintTest, TheDeviceModeCarriesTheChoices) {
    // Paper names match whatever their case but are stored in the printer's spelling: "FREE SIZE"
    // becomes form "Free size" with id 535.
    const DevmodeCase cases[] = {
        {"nothing chosen", {}, 0, 0, 0, 0, u""},
        {"copies", {3, "", 0}, DM_COPIES, 3, 0, 0, u""},
        // The printer's papers, by the names and ids its description gives them.
        {"paper by its own spelling", {0, "FREE SIZE", 0}, DM_FORMNAME | DM_PAPERSIZE, 0, 535, 0, u"Free size"},
        {"6x8", {0, "6x8", 0}, DM_FORMNAME | DM_PAPERSIZE, 0, 522, 0, u"6x8"},
        {"a 2-up paper", {0, "4x6 x2", 0}, DM_FORMNAME | DM_PAPERSIZE, 0, 532, 0, u"4x6 x2"},
        {"landscape", {0, "", DMORIENT_LANDSCAPE}, DM_ORIENTATION, 0, 0, DMORIENT_LANDSCAPE, u""},
        {"everything", {2, "5x7 (border)", DMORIENT_PORTRAIT}, DM_COPIES | DM_FORMNAME | DM_PAPERSIZE | DM_ORIENTATION,
         2, 534, DMORIENT_PORTRAIT, u"5x7 (border)"},
    };
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(kPrinter, &printer, nullptr));
    for (const DevmodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bytes;
        std::string error;
        ASSERT_TRUE(printhost::MakeJobDevmode(printer, kPrinter, c.choices, bytes, error)) << error;
        // This printer was added without a device mode of its own, so the result is a bare
        // DEVMODEW with no driver bytes after it.
        ASSERT_EQ(bytes.size(), sizeof(DEVMODEW));
        const auto* dm = reinterpret_cast<const DEVMODEW*>(bytes.data());
        EXPECT_EQ(dm->dmSize, sizeof(DEVMODEW));
        EXPECT_EQ(dm->dmSpecVersion, DM_SPECVERSION);
        EXPECT_EQ(std::u16string(dm->dmDeviceName), kPrinter);
        EXPECT_EQ(dm->dmFields, c.fields);
        EXPECT_EQ(dm->dmCopies, c.copies);
        EXPECT_EQ(dm->dmPaperSize, c.paperSize);
        EXPECT_EQ(dm->dmOrientation, c.orientation);
        EXPECT_EQ(std::u16string(dm->dmFormName), c.form);
    }
    std::vector<BYTE> bytes;
    std::string error;
    // An office form of the machine is no paper of this printer: refused, with the printer's
    // papers named.
    for (const char* office : {"A4", "Letter", "A9"}) {
        SCOPED_TRACE(office);
        EXPECT_FALSE(printhost::MakeJobDevmode(printer, kPrinter, {0, office, 0}, bytes, error));
        EXPECT_NE(error.find("no paper named \"" + std::string(office) + "\"; its papers are: \"4x6\" \"5x7\" \"6x8\" "
                             "\"6x9\" \"4x6 x2\" \"2x6 x2\" \"5x7 (border)\" \"Free size\""),
                  std::string::npos)
            << error;
    }
    ClosePrinter(printer);
}

TEST_F(PrintTest, ThePrintersOwnDeviceModeIsKeptAndAmended) {
    // Six bytes of driver data follow the structure, and every field not set below is zero.
    std::vector<BYTE> own(sizeof(DEVMODEW) + 6, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(own.data());
    // The stored device name differs from the printer's name; nothing below checks it.
    std::memcpy(dm->dmDeviceName, u"Own", sizeof(u"Own"));
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = 6;
    dm->dmFields = DM_PRINTQUALITY | DM_PAPERSIZE;
    dm->dmPrintQuality = 300;
    dm->dmPaperSize = DMPAPER_A5;
    // Marks the driver bytes so the test can see that they come through untouched.
    std::memcpy(own.data() + sizeof(DEVMODEW), "\x01\x02\x03\x04\x05\x06", 6);
    AddTestPrinter(u"Own Mode Printer", dm);

    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"Own Mode Printer", &printer, nullptr));
    std::vector<BYTE> bytes;
    std::string error;
    // Copies and orientation are chosen but no paper, so the printer's A5 must stay.
    ASSERT_TRUE(printhost::MakeJobDevmode(printer, u"Own Mode Printer", {4, "", DMORIENT_LANDSCAPE}, bytes, error))
        << error;
    ClosePrinter(printer);
    // The result keeps the driver bytes, so it is as long as the printer's own mode.
    ASSERT_EQ(bytes.size(), own.size());
    const auto* got = reinterpret_cast<const DEVMODEW*>(bytes.data());
    // The printer's fields are kept and the chosen ones are added to them.
    EXPECT_EQ(got->dmFields, static_cast<DWORD>(DM_PRINTQUALITY | DM_PAPERSIZE | DM_COPIES | DM_ORIENTATION));
    EXPECT_EQ(got->dmPrintQuality, 300);
    EXPECT_EQ(got->dmPaperSize, DMPAPER_A5);
    EXPECT_EQ(got->dmCopies, 4);
    EXPECT_EQ(got->dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(std::memcmp(bytes.data() + sizeof(DEVMODEW), "\x01\x02\x03\x04\x05\x06", 6), 0);

    // The amended device mode is one the device context takes.
    state->Reset();
    fs::path a = Png("a.png", MakeColours(4, 3, kRed, kRed));
    // A full run through that printer, with copies amended, still prints its page.
    Outcome o = Run({"--printer", "Own Mode Printer", "--copies", "4", a.string()});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Count("DrvSendPage"), 1);
}

struct ErrorCase {
    const char* what;
    std::vector<std::string> args;  // "@name" is a file in the pictures folder
    int code;
    const char* message;
};

TEST_F(PrintTest, ErrorsLeaveNoJobBehind) {
    // The bad inputs: a JPEG start followed by 200 filler bytes, a PNG of only its first eight
    // bytes, text, and an empty file.
    Png("good.png", MakeColours(4, 3, kRed, kRed));
    WriteBytes(files / "corrupt.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, '\x5A'));
    WriteBytes(files / "short.png", std::string("\x89PNG\r\n\x1A\n", 8));
    WriteBytes(files / "notes.txt", "not a picture");
    WriteBytes(files / "empty.png", "");
    const std::string P = kPrinterUtf8;
    // Code 1 is given for an unknown printer or paper and for copies out of range; code 2 for
    // inputs that cannot be read and for command lines that do not parse. "many" and "3x" are 2,
    // while "0" and "10000" are 1.
    const ErrorCase cases[] = {
        {"unknown printer", {"--printer", "Nobody", "@good.png"}, 1, "no printer named \"Nobody\""},
        {"unknown paper", {"--printer", P, "--paper", "A9", "@good.png"}, 1, "no paper named \"A9\""},
        {"A4 is no paper of the printer", {"--printer", P, "--paper", "A4", "@good.png"}, 1, "\"6x8\""},
        {"missing picture", {"--printer", P, "@missing.png"}, 2, "missing.png: no such file"},
        {"a folder for a picture", {"--printer", P, "@"}, 2, "it is a folder"},
        // Every input that cannot be read has the same code: missing, empty, not a picture.
        {"corrupt JPEG", {"--printer", P, "@corrupt.jpg"}, 2, "cannot read the picture"},
        {"cut-off PNG", {"--printer", P, "@short.png"}, 2, "short.png"},
        {"not a picture", {"--printer", P, "@notes.txt"}, 2, "notes.txt: not a JPEG, PNG or BMP picture"},
        {"an empty file", {"--printer", P, "@empty.png"}, 2, "empty.png: it is empty"},
        {"a bad picture after good ones", {"--printer", P, "@good.png", "@good.png", "@corrupt.jpg"}, 2, "corrupt.jpg"},
        {"no copies", {"--printer", P, "--copies", "0", "@good.png"}, 1, "--copies takes a whole number from 1 to"},
        {"negative copies", {"--printer", P, "--copies", "-2", "@good.png"}, 1, "--copies takes a whole number from 1 to"},
        {"copies not a number", {"--printer", P, "--copies", "many", "@good.png"}, 2, "not \"many\""},
        {"copies with a tail", {"--printer", P, "--copies", "3x", "@good.png"}, 2, "--copies"},
        {"too many copies", {"--printer", P, "--copies", "10000", "@good.png"}, 1, "--copies takes a whole number from 1 to"},
        {"copies without a value", {"--printer", P, "@good.png", "--copies"}, 2, "--copies"},
        {"bad orientation", {"--printer", P, "--orientation", "sideways", "@good.png"}, 2, "sideways"},
        {"unknown option", {"--printer", P, "--colour", "@good.png"}, 2, "--colour"},
        {"no pictures", {"--printer", P}, 2, "FILE is required"},
        {"standard input twice", {"--printer", P, "-", "-"}, 2, "standard input (\"-\") holds one picture"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        state->Reset();
        std::vector<std::string> args;
        // "@" alone maps to the pictures folder itself, the "a folder for a picture" case.
        for (const auto& a : c.args) args.push_back(a[0] == '@' ? (files / a.substr(1)).string() : a);
        Outcome o = Run(args);
        EXPECT_EQ(o.code, c.code);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        // Nothing may reach the printer: no page reported sent, no document started, an empty port
        // and an empty queue.
        EXPECT_EQ(o.out.find("sent"), std::string::npos);
        EXPECT_EQ(Count("DrvStartDoc"), 0);
        EXPECT_TRUE(PortFiles().empty());
        EXPECT_EQ(QueuedJobs(), 0u);
    }
    ExpectNoLeaks();
}

// The first picture is read only as far as its headers before the printer is opened, and
// decoded whole for its page before the document starts: one whose headers read but whose
// pixels do not is refused there, alone or before good pictures, with the message the check
// of a picture gives, and nothing is started.
TEST_F(PrintTest, AFirstPictureDamagedPastItsHeadersStartsNoJob) {
    const fs::path good = Png("good.png", MakeColours(4, 3, kRed, kRed));
    std::string error;
    ASSERT_TRUE(pictures::WriteJpeg(files / "photo.jpg", pictures::ViewOf(MakeColours(400, 300, kRed, kBlue)), 90, error))
        << error;
    Png("photo.png", MakeColours(400, 300, kRed, kBlue));
    const std::string jpeg = printhost_test::Slurp(files / "photo.jpg"), png = printhost_test::Slurp(files / "photo.png");
    // The coded pixels follow the scan header.
    const size_t scan = jpeg.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Halfway between the scan header and the end of the file, so the headers before the scan stay
    // whole.
    const size_t middle = scan + (jpeg.size() - scan) / 2;
    std::string overwritten = jpeg;
    // Sixteen bytes at that point are overwritten while the length stays the same.
    std::memset(&overwritten[middle], 0xFF, 16);
    const struct {
        const char* what;
        const char* name;
        std::string bytes;
    } cases[] = {
        {"JPEG cut in its coded pixels", "cut.jpg", jpeg.substr(0, middle)},
        {"JPEG with its coded pixels overwritten", "overwritten.jpg", overwritten},
        {"PNG cut in its image data", "cut.png", png.substr(0, png.size() - 16)},  // before its last 16 bytes
    };
    for (const auto& c : cases) {
        const fs::path file = files / c.name;
        WriteBytes(file, c.bytes);
        // What the check of a picture says of it.
        pictures::PictureFacts facts;
        std::string says;
        // The headers must still read, so only the later full check finds the damage.
        ASSERT_TRUE(pictures::ReadPictureFacts(file, facts, says)) << says;
        ASSERT_FALSE(pictures::CheckPicture(file, facts, says));
        // Drops the leading path and the two characters after it, keeping what the check says
        // after the file name. This relies on the message starting that way.
        says.erase(0, file.string().size() + 2);
        // Runs each damaged picture alone and then ahead of a good one; both must fail before
        // anything starts.
        for (const std::vector<std::string>& pictures : {std::vector<std::string>{file.string()},
                                                         std::vector<std::string>{file.string(), good.string()}}) {
            SCOPED_TRACE(std::string(c.what) + (pictures.size() > 1 ? ", before a good picture" : ""));
            state->Reset();
            std::vector<std::string> args{"--printer", kPrinterUtf8};
            args.insert(args.end(), pictures.begin(), pictures.end());
            Outcome o = Run(args);
            EXPECT_EQ(o.code, printhost::kUsage);
            // The whole tail of the error output must match, from the check's words to the help
            // hint.
            const std::string message = "printhost print: cannot read the picture " + file.string() + ": " + says +
                                        "\n(see \"printhost print --help\")\n";
            EXPECT_TRUE(o.err.ends_with(message)) << o.err << "\nnot ending with\n" << message;
            // Not even a progress line is written.
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(Count("DrvStartDoc"), 0);
            EXPECT_TRUE(PortFiles().empty());
            EXPECT_EQ(QueuedJobs(), 0u);
        }
    }
    ExpectNoLeaks();
}

TEST_F(PrintTest, AJobCancelledInTheSpoolerFailsAndSendsNothing) {
    fs::path a = Png("a.png", MakeColours(4, 3, kRed, kRed));
    const struct {
        const char* what;
        int pages;
        int cancelAfter;
        int pagesSent;        // pages the driver sent before the job stopped
        FLONG endDocFlags;    // how the driver's document ended
    } cases[] = {
        // Noticed when the next page starts: nothing more is drawn or sent, and the
        // document is aborted.
        {"after the first of three pages", 3, 1, 1, ED_ABORTDOC},
        // Noticed when the document ends.
        {"after the last page", 2, 2, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        state->Reset();
        std::vector<std::string> args{"--printer", kPrinterUtf8};
        for (int i = 0; i < c.pages; ++i) args.push_back(a.string());
        printhost::PrintHooks hooks;
        bool cancelled = false;
        // Called after each page is sent with the job id and the page number counted from 1, so
        // cancelAfter 1 cancels right after the first page.
        hooks.pageSent = [&](DWORD job, int page) {
            if (page != c.cancelAfter) return;
            HANDLE printer = nullptr;
            PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
            ASSERT_TRUE(OpenPrinterW(kPrinter, &printer, &defaults));
            cancelled = SetJobW(printer, job, 0, nullptr, JOB_CONTROL_CANCEL);
            ClosePrinter(printer);
        };
        Outcome o = Run(args, hooks);
        // Fails too if the hook never reached page cancelAfter.
        ASSERT_TRUE(cancelled) << GetLastError();
        EXPECT_EQ(o.code, printhost::kFailed);
        EXPECT_NE(o.err.find("cancelled"), std::string::npos) << o.err;
        EXPECT_EQ(o.out.find("printed"), std::string::npos) << o.out;
        // The next page may start (its progress line shows) but is never sent.
        size_t next = o.out.find("page " + std::to_string(c.cancelAfter + 1) + "/");
        if (next != std::string::npos) {
            EXPECT_EQ(o.out.find("sent", next), std::string::npos) << o.out;
        }
        // Three pages cancelled after one send one page and abort; two pages cancelled after the
        // second send both and end with flags 0, yet the run still fails.
        EXPECT_EQ(Count("DrvSendPage"), c.pagesSent);
        EXPECT_EQ(Count("DrvEndDoc"), 1);
        EXPECT_EQ(state->endDocFlags, c.endDocFlags);
        // Even when the driver sent every page, the port stays empty and the queue holds no job.
        EXPECT_TRUE(PortFiles().empty());
        EXPECT_EQ(QueuedJobs(), 0u);
    }
    ExpectNoLeaks();
}

// Each picture is checked before the job starts and decoded again just before its page: one
// that no longer reads, or reads at another size, by the time its page comes aborts the job.
TEST_F(PrintTest, APictureThatChangesAfterTheCheckAbortsTheJob) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> change;  // what happens to the second picture
        const char* message;
    } cases[] = {
        {"cut off", [](const fs::path& f) { WriteBytes(f, std::string("\x89PNG\r\n\x1A\n", 8)); }, "b.png"},
        {"deleted", [](const fs::path& f) { fs::remove(f); }, "b.png"},
        {"another size", [this](const fs::path&) { Png("b.png", MakeColours(5, 9, kBlue, kBlue)); },
         "b.png: the picture changed since it was checked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        state->Reset();
        fs::path a = Png("a.png", MakeColours(4, 3, kRed, kRed));
        // Both pictures are written again in every case, because the case before deleted or
        // damaged b.
        fs::path b = Png("b.png", MakeColours(4, 3, kBlue, kBlue));
        printhost::PrintHooks hooks;
        hooks.pageSent = [&](DWORD, int page) {
            // Runs after page 1 is sent, so b has passed its check but not yet its decoding for
            // page 2.
            if (page == 1) c.change(b);
        };
        Outcome o = Run({"--printer", kPrinterUtf8, a.string(), b.string()}, hooks);
        EXPECT_EQ(o.code, printhost::kFailed);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("nothing was printed"), std::string::npos) << o.err;
        const size_t second = o.out.find("page 2/2: b.png");
        ASSERT_NE(second, std::string::npos) << o.out;
        EXPECT_NE(o.out.find("... failed\n", second), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find("printed"), std::string::npos) << o.out;
        // Only page 1 was sent, and the document ends aborted.
        EXPECT_EQ(Count("DrvSendPage"), 1);
        EXPECT_EQ(Count("DrvEndDoc"), 1);
        EXPECT_EQ(state->endDocFlags, static_cast<FLONG>(ED_ABORTDOC));
        EXPECT_TRUE(PortFiles().empty());
        EXPECT_EQ(QueuedJobs(), 0u);
    }
    ExpectNoLeaks();
}

TEST_F(PrintTest, ThePrinthostProgramPrintsAndListsTheCommand) {
    fs::path a = Png("first.png", MakeColours(40, 30, kRed, kRed));
    WriteBmp(files / "second.bmp", MakeColours(30, 40, kBlue, kBlue));
    // Unlike the fixture's Run, the arguments here are the whole command line, --machine included;
    // `files` is given as a second argument.
    printhost_test::RunResult r = printhost_test::Run(
        {"--machine", machine.root().string(), "print", "--printer", kPrinterUtf8, "--copies", "2", "--paper", "6x8",
         "--orientation", "landscape", a.string(), (files / "second.bmp").string()},
        files);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("page 1/2: first.png (landscape) ... sent\npage 2/2: second.bmp (landscape) ... sent\n"),
              std::string::npos)
        << r.out;
    auto port = PortFiles();
    ASSERT_EQ(port.size(), 1u);
    // One job file holding two 160 x 120 pages.
    EXPECT_EQ(fs::file_size(port[0]), 2u * 160u * 120u * 3u);

    r = printhost_test::Run({"--machine", machine.root().string(), "print", "--printer", "Nobody", a.string()}, files);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no printer named \"Nobody\""), std::string::npos) << r.err;

    r = printhost_test::Run({"--help"}, files);
    EXPECT_EQ(r.code, 0);
    // The top-level help lists the print command.
    EXPECT_NE(r.out.find("  print "), std::string::npos) << r.out;
    r = printhost_test::Run({"print", "--help"}, files);
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("usage: printhost print [OPTIONS] FILE..."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--paper NAME"), std::string::npos) << r.out;
}


// "print -" reads the picture from standard input, as lp does; an empty standard input is
// an input that cannot be read.
TEST_F(PrintTest, AMinusReadsThePictureFromStandardInput) {
    Png("first.png", MakeColours(40, 30, kRed, kRed));
    const std::string bytes = printhost_test::Slurp(files / "first.png");
    printhost_test::RunResult r = printhost_test::Run(
        {"--machine", machine.root().string(), "print", "--printer", kPrinterUtf8, "-"}, files, bytes);
    EXPECT_EQ(r.code, 0) << r.err;
    // A picture from standard input is named "standard input" on its page line.
    EXPECT_NE(r.out.find("page 1/1: standard input (landscape) ... sent\n"), std::string::npos) << r.out;
    auto port = PortFiles();
    ASSERT_EQ(port.size(), 1u);
    EXPECT_EQ(fs::file_size(port[0]), 160u * 120u * 3u);
    // The copy of standard input is gone with the command.
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_NE(e.path().filename().string().rfind("printhost-stdin-", 0), 0u) << e.path();

    r = printhost_test::Run({"--machine", machine.root().string(), "print", "--printer", kPrinterUtf8, "-"}, files,
                            std::string());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("cannot read the picture from standard input: it is empty"), std::string::npos) << r.err;
    // The empty input adds nothing; the port still holds only the first run's file.
    EXPECT_EQ(PortFiles().size(), 1u);
}

// On a terminal long work shows how far it is (the pictures checked, each page read, drawn
// and sent, the wait for the printer), rewriting its line; into a file nothing extra goes.
TEST_F(PrintTest, ProgressShowsOnATerminalOnly) {
    fs::path a = Png("a.png", MakeColours(40, 30, kRed, kRed));
    const std::vector<std::string> args{"--machine", machine.root().string(), "print", "--printer", kPrinterUtf8,
                                        a.string()};
    // Each progress update begins with a carriage return and the erase-to-end-of-line sequence, so
    // it rewrites the same line.
    printhost_test::RunResult terminal = printhost_test::RunOnTerminal(args, files);
    EXPECT_EQ(terminal.code, 0) << terminal.out << terminal.err;
    for (const char* shown : {"\r\033[Kchecking picture 1/1: a.png ...\r\033[Krequest id is",
                              "\r\033[Kpage 1/1: a.png (landscape) ... reading the picture",
                              "\r\033[Kpage 1/1: a.png (landscape) ... drawing",
                              "\r\033[Kpage 1/1: a.png (landscape) ... sending",
                              "\r\033[Kpage 1/1: a.png (landscape) ... sent"})
        EXPECT_NE(terminal.out.find(shown), std::string::npos) << shown << "\n" << terminal.out;
    printhost_test::RunResult file = printhost_test::Run(args, files);
    EXPECT_EQ(file.code, 0) << file.err;
    // Into a file there is no escape character and no carriage return, only the final line of each
    // page.
    EXPECT_EQ(file.out.find('\033'), std::string::npos) << file.out;
    EXPECT_EQ(file.out.find('\r'), std::string::npos) << file.out;
    EXPECT_NE(file.out.find("page 1/1: a.png (landscape) ... sent\n"), std::string::npos) << file.out;
}

}  // namespace
