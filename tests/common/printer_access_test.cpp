// Files beside the driver and the small printer access functions.
#include <gtest/gtest.h>

#include <string>

#include "common/printer_access.h"
#include "description_builder.h"
#include "temp_machine.h"
#include "test_printer.h"

namespace {

using testing_support::InstallTestPrinter;
using testing_support::OpenTestPrinter;
using testing_support::PrinterHandle;
using testing_support::TestPrinterSetup;

// Each test gets a fresh machine from MachineTest; LutFiles writes its files through the inherited
// machine member.
class PrinterAccessTest : public testing_support::MachineTest {};

// The installed test printer's driver stem is the driver directory plus RT310VE, and the suffix is
// appended to it verbatim, so an empty suffix yields the bare stem.
TEST_F(PrinterAccessTest, PathsFromTheDriverStem) {
    ASSERT_TRUE(InstallTestPrinter());
    PrinterHandle printer(OpenTestPrinter());
    ASSERT_TRUE(printer);
    const std::u16string dir = testing_support::DriverDirectory();
    const struct { const char16_t* suffix; std::u16string expected; } cases[] = {
        {u".DSG", dir + u"RT310VE.DSG"},
        {u"JI.TMP", dir + u"RT310VEJI.TMP"},
        {u"RES.DLL", dir + u"RT310VERES.DLL"},
        {u"", dir + u"RT310VE"},
    };
    // Every suffix is checked twice: once with an open handle and a null name, and once with no
    // handle and the printer's name. Both must give the same path.
    for (const auto& c : cases) {
        WCHAR out[MAX_PATH] = {};
        ASSERT_TRUE(PathFromDriverStem(printer.get(), nullptr, out, MAX_PATH, c.suffix));
        EXPECT_EQ(std::u16string(out), c.expected);
        // Without a handle the printer is opened by its name.
        WCHAR byName[MAX_PATH] = {};
        ASSERT_TRUE(PathFromDriverStem(nullptr, u"RT-310 Series", byName, MAX_PATH, c.suffix));
        EXPECT_EQ(std::u16string(byName), c.expected);
    }
    WCHAR out[MAX_PATH];
    // ThumbnailFilePath appends .PRV to the stem. Unlike PathFromDriverStem it takes no name, so a
    // null handle gives nothing to open and the call fails.
    EXPECT_TRUE(ThumbnailFilePath(printer.get(), out));
    EXPECT_EQ(std::u16string(out), dir + u"RT310VE.PRV");
    EXPECT_FALSE(ThumbnailFilePath(nullptr, out));
    // PathInDriverDirectory joins a whole file name to the directory, not to the RT310VE stem.
    EXPECT_TRUE(PathInDriverDirectory(printer.get(), nullptr, out, MAX_PATH, u"X.BIN"));
    EXPECT_EQ(std::u16string(out), dir + u"X.BIN");
    // A printer name that cannot be opened fails, and so does a null handle with a null name.
    EXPECT_FALSE(PathFromDriverStem(nullptr, u"No Such Printer", out, MAX_PATH, u".DSG"));
    EXPECT_FALSE(PathFromDriverStem(nullptr, nullptr, out, MAX_PATH, u".DSG"));
}

// The stem length is measured first with an empty suffix, so the two suffixes below can be sized
// to land exactly on the buffer limit.
TEST_F(PrinterAccessTest, StemPathsNeverOverrunTheirBuffer) {
    ASSERT_TRUE(InstallTestPrinter());
    PrinterHandle printer(OpenTestPrinter());
    ASSERT_TRUE(printer);
    WCHAR exact[MAX_PATH];
    ASSERT_TRUE(PathFromDriverStem(printer.get(), nullptr, exact, MAX_PATH, u""));
    const size_t stem = std::u16string(exact).size();

    // A suffix that makes the path exactly MAX_PATH - 1 characters fits; one more does not.
    std::u16string fits(MAX_PATH - 1 - stem, u'A');
    // Eight spare elements filled with '#' leave room to spot a write past the count of MAX_PATH
    // that is passed in.
    WCHAR out[MAX_PATH + 8];
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_TRUE(PathFromDriverStem(printer.get(), nullptr, out, MAX_PATH, fits.c_str()));
    // A path of MAX_PATH - 1 characters puts its terminator in the last allowed element.
    EXPECT_EQ(out[MAX_PATH - 1], 0);
    std::u16string tooLong = fits + u"B";
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_FALSE(PathFromDriverStem(printer.get(), nullptr, out, MAX_PATH, tooLong.c_str()));
    // On failure nothing is written, not even a truncated prefix, so the first element keeps its
    // '#'.
    EXPECT_EQ(out[0], u'#');
    // A smaller buffer is honoured.
    EXPECT_FALSE(PathFromDriverStem(printer.get(), nullptr, out, static_cast<DWORD>(stem + 4), u".DSG"));
    EXPECT_TRUE(PathFromDriverStem(printer.get(), nullptr, out, static_cast<DWORD>(stem + 5), u".DSG"));
}

// The stem is cut at the last dot anywhere in the driver path, not only in the file name. With no
// extension, "v1.2\RT310VE" is cut back to "v1" and the suffix follows it.
TEST_F(PrinterAccessTest, DotInAFolderName) {
    TestPrinterSetup setup;
    setup.driverFile = u"C:\\Drivers\\v1.2\\RT310VE";
    ASSERT_TRUE(InstallTestPrinter(setup));
    PrinterHandle printer(OpenTestPrinter());
    ASSERT_TRUE(printer);
    WCHAR out[MAX_PATH];
    ASSERT_TRUE(PathFromDriverStem(printer.get(), nullptr, out, MAX_PATH, u".DSG"));
    EXPECT_EQ(std::u16string(out), u"C:\\Drivers\\v1.DSG");
}

// ReadPrinterData succeeds only when the stored value's size equals the requested size. Storing 2
// bytes and asking for 1 fails and leaves the destination at 0xEE.
TEST_F(PrinterAccessTest, PrinterDataReadsAskForExactSizes) {
    ASSERT_TRUE(InstallTestPrinter());
    PrinterHandle printer(OpenTestPrinter());
    ASSERT_TRUE(printer);
    WORD twoBytes = 7;
    ASSERT_EQ(SetPrinterDataW(printer.get(), PD_MOUNTED_MEDIA_ID, REG_BINARY, reinterpret_cast<BYTE*>(&twoBytes), 2),
              static_cast<DWORD>(ERROR_SUCCESS));
    BYTE media = 0xEE;
    EXPECT_FALSE(ReadPrinterData(printer.get(), PD_MOUNTED_MEDIA_ID, &media, 1));
    EXPECT_EQ(media, 0xEE);
    DWORD status = 300;
    ASSERT_EQ(SetPrinterDataW(printer.get(), PD_PRINTER_STATUS, REG_DWORD, reinterpret_cast<BYTE*>(&status), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
    DWORD read = 0;
    // A 4-byte DWORD read with a size of 4 matches, so the stored 300 comes back.
    EXPECT_TRUE(ReadPrinterData(printer.get(), PD_PRINTER_STATUS, &read, 4));
    EXPECT_EQ(read, 300u);
    // A null handle and a value name that is not stored both fail.
    EXPECT_FALSE(ReadPrinterData(nullptr, PD_PRINTER_STATUS, &read, 4));
    EXPECT_FALSE(ReadPrinterData(printer.get(), u"NO SUCH VALUE", &read, 4));
}

// The paper id picks the size name in watermark_<name><ext>. A backslash is added only when the
// folder lacks one, so "C:\T\" does not get a doubled separator.
TEST(WatermarkNames, BySizeName) {
    const struct { WORD paper; const char16_t* folder; std::u16string expected; } cases[] = {
        {523, u"C:\\T", u"C:\\T\\watermark_5x7.png"},      {2, u"C:\\T\\", u"C:\\T\\watermark_XxY.png"},
        {1, u"C:\\T", u"C:\\T\\watermark_85x11.png"},      {9, u"C:\\T", u"C:\\T\\watermark_A4.png"},
        {512, u"C:\\T", u"C:\\T\\watermark_8x10.png"},     {513, u"C:\\T", u"C:\\T\\watermark_8x12.png"},
        {520, u"C:\\T", u"C:\\T\\watermark_8x10+.png"},    {521, u"C:\\T", u"C:\\T\\watermark_4x8.png"},
        {522, u"C:\\T", u"C:\\T\\watermark_6x8.png"},
    };
    for (const auto& c : cases) {
        WCHAR out[MAX_PATH];
        ASSERT_TRUE(WatermarkFilePath(c.paper, c.folder, u".png", out));
        EXPECT_EQ(std::u16string(out), c.expected);
    }
    WCHAR name[MAX_PATH];
    ASSERT_TRUE(WatermarkFileName(523, u".png", name));
    EXPECT_EQ(std::u16string(name), u"watermark_5x7.png");
    std::u16string longFolder(250, u'f');
    // 250 folder characters plus "\watermark_5x7.png" make 268 characters, more than MAX_PATH, so
    // the call fails instead of truncating.
    EXPECT_FALSE(WatermarkFilePath(523, longFolder.c_str(), u".png", name));
}

// A valid file is "CLUT", a header whose bytes read big-endian give a count n, and then exactly n
// bytes. Twelve header bytes plus 256 data bytes pass, while 255 bytes, or one byte too many with
// n = 0, fail.
TEST_F(PrinterAccessTest, LutFiles) {
    const struct { const char* what; std::string bytes; bool valid; } cases[] = {
        {"12 bytes, n = 0", std::string("CLUT\0\0\0\0\0\0\0\0", 12), true},
        {"12 bytes, n = 1", std::string("CLUT\0\0\0\0\0\0\0\1", 12), false},
        {"13 bytes, n = 0", std::string("CLUT\0\0\0\0\0\0\0\0\0", 13), false},
        {"n = 256, one byte short", std::string("CLUT\0\0\0\0\0\0\1\0", 12) + std::string(255, 'x'), false},
        {"n big-endian", std::string("CLUT\0\0\0\0\0\0\1\0", 12) + std::string(256, 'x'), true},
        {"wrong magic", std::string("CLUX\0\0\0\0\0\0\0\0", 12), false},
        {"shorter than the header", "CLUT", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        // The same path is rewritten for each case, so each check sees only that case's bytes.
        machine.WriteFile("C:\\Lut\\test.LUT", c.bytes);
        EXPECT_EQ(IsValidLutFile(u"C:\\Lut\\test.LUT"), c.valid ? TRUE : FALSE) << c.what;
    }
    // A file that does not exist is not valid.
    EXPECT_FALSE(IsValidLutFile(u"C:\\Lut\\missing.LUT"));
}

// With a count of 6, "abcdefgh" becomes the five characters "abcde" plus a terminator.
TEST(CopyWideBounded, CopiesAtMostCountMinusOne) {
    WCHAR out[6];
    std::fill(std::begin(out), std::end(out), u'#');
    CopyWideBounded(out, u"abcdefgh", 6);
    EXPECT_EQ(std::u16string(out), u"abcde");
    std::fill(std::begin(out), std::end(out), u'#');
    CopyWideBounded(out, u"ab", 6);
    // A shorter source pads the rest of the buffer with zeros, so all six elements are checked,
    // not just up to the first terminator.
    EXPECT_EQ(std::u16string(out, 6), std::u16string(u"ab\0\0\0\0", 6));
    // A null source yields an empty string.
    CopyWideBounded(out, nullptr, 6);
    EXPECT_EQ(out[0], 0);
}

TEST(FormInfo, FromTheDeviceModesPaper) {
    auto d = testing_support::DescriptionBuilder::Minimal().Load();
    ASSERT_NE(d, nullptr);
    // The table is zero-filled and holds one slot more than PAPER_TABLE_MAX, so a null entry
    // always ends the list.
    const PaperOption* table[PAPER_TABLE_MAX + 1] = {};
    int n = 0;
    for (const OptionNode* o = GetFirstOption(d.get(), FEATURE_PAPER); o; o = NextOption(o)) table[n++] = AsPaper(o);

    const struct {
        const char* what;
        DWORD fields;
        SHORT paperSize, length, width;
        const char16_t* formName;
        int result;
        SHORT paperAfter;
    } cases[] = {
        {"by id", DM_PAPERSIZE, 523, 0, 0, u"", FORM_FOUND, 523},
        {"by form name", DM_FORMNAME, 0, 0, 0, u"4x6", FORM_FOUND, 530},
        {"id wins over the name", DM_PAPERSIZE | DM_FORMNAME, 523, 0, 0, u"4x6", FORM_FOUND, 523},
        {"user size", DM_PAPERSIZE, DMPAPER_USER, 100, 50, u"", FORM_NOT_FOUND, DMPAPER_USER},
        {"unknown id", DM_PAPERSIZE, 77, 0, 0, u"", FORM_NOT_FOUND, 77},
        {"neither bit", 0, 523, 0, 0, u"4x6", FORM_NOT_FOUND, 523},
    };
    for (const auto& c : cases) {
        DEVMODEW dm{};
        dm.dmFields = c.fields;
        dm.dmPaperSize = c.paperSize;
        dm.dmPaperLength = c.length;
        dm.dmPaperWidth = c.width;
        // Copying at most 31 characters leaves the zero-initialised last element of dmFormName as
        // the terminator.
        std::u16string(c.formName).copy(dm.dmFormName, 31);
        FormRecord form{};
        EXPECT_EQ(FormInfoFromDevMode(nullptr, table, &dm, &form), c.result) << c.what;
        // The form's pName points at its own name buffer whatever the result, including
        // FORM_NOT_FOUND.
        EXPECT_EQ(form.info.pName, form.name) << c.what;
        EXPECT_EQ(dm.dmPaperSize, c.paperAfter) << c.what;
        if (c.result == FORM_FOUND) {
            const PaperOption* p = FindPaperOption(d.get(), static_cast<WORD>(c.paperAfter));
            // On a match the form's size and imageable area are the paper's width and height times
            // 100. The device mode gets the unscaled width and length, the DM_FORMNAME bit and the
            // same name.
            EXPECT_EQ(form.info.Size.cx, p->width * 100);
            EXPECT_EQ(form.info.Size.cy, p->height * 100);
            EXPECT_EQ(form.info.ImageableArea.right, p->width * 100);
            EXPECT_EQ(dm.dmPaperWidth, p->width);
            EXPECT_EQ(dm.dmPaperLength, p->height);
            EXPECT_NE(dm.dmFields & DM_FORMNAME, 0u);
            EXPECT_EQ(std::u16string(form.name), std::u16string(dm.dmFormName));
        }
    }
    // IsDevModePaperListed checks the device mode's paper id against the table: 530 is listed and
    // 1 is not.
    DEVMODEW dm{};
    dm.dmFields = DM_PAPERSIZE;
    dm.dmPaperSize = 530;
    EXPECT_TRUE(IsDevModePaperListed(table, &dm));
    dm.dmPaperSize = 1;
    EXPECT_FALSE(IsDevModePaperListed(table, &dm));
    PaperArea area{};
    // The lookup is by form name. "5x7" gives a width of 1270 and keeps the requested 300 dpi,
    // while "A4" has no entry in this table.
    EXPECT_TRUE(FillPaperAreaFromForm(table, u"5x7", 300, &area));
    EXPECT_EQ(area.size.cx, 1270);
    EXPECT_EQ(area.dpi, 300);
    EXPECT_FALSE(FillPaperAreaFromForm(table, u"A4", 300, &area));
}

// A device mode with the user-size id matches the user-size paper only when its length or width is
// zero or negative. When both are positive, as with 1 x 1, it is reported as not found.
TEST(FormInfo, AUserSizeNeedsBothALengthAndAWidth) {
    // A description paper with the user-size id: found unless the device mode carries a size.
    testing_support::PaperFields four, custom;
    custom.name = u"custom";
    custom.paperId = DMPAPER_USER;
    // "four" keeps the default paper fields and is looked up below as paper 530. "custom" takes
    // the user-size id.
    auto d = testing_support::DescriptionBuilder::Minimal().Papers({four, custom}).Load();
    ASSERT_NE(d, nullptr);
    const PaperOption* table[PAPER_TABLE_MAX + 1] = {};
    // The table is filled by hand with just these two papers, so the zero-filled rest ends the
    // list after them.
    table[0] = FindPaperOption(d.get(), 530);
    table[1] = FindPaperOption(d.get(), DMPAPER_USER);
    ASSERT_NE(table[1], nullptr);
    const struct { SHORT length, width; int result; } cases[] = {
        {1, 1, FORM_NOT_FOUND}, {100, 50, FORM_NOT_FOUND}, {0, 50, FORM_FOUND},
        {-1, 50, FORM_FOUND},   {100, 0, FORM_FOUND},     {100, -1, FORM_FOUND},
    };
    for (const auto& c : cases) {
        DEVMODEW dm{};
        dm.dmFields = DM_PAPERSIZE;
        dm.dmPaperSize = DMPAPER_USER;
        dm.dmPaperLength = c.length;
        dm.dmPaperWidth = c.width;
        FormRecord form{};
        EXPECT_EQ(FormInfoFromDevMode(nullptr, table, &dm, &form), c.result) << c.length << " x " << c.width;
    }
}

}  // namespace
