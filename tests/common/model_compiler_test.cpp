// The model compiler and the RT310VE model it builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/description.h"
#include "common/devmode_ops.h"
#include "common/settings_file.h"
#include "description_builder.h"
#include "model_compiler.h"
#include "temp_machine.h"

namespace {

using testing_support::DescriptionPtr;

TEST(ModelCompiler, RefusesMalformedSourcesWithTheLine) {
    const struct {
        const char* source;
        int line;
        const char* message;
    } cases[] = {
        {"", 0, "no feature"},
        {"feature NOPE\n", 1, "unknown feature"},
        {"feature COPIES\n", 1, "has no options"},
        {"\n# c\nfeature COPIES\n  option \"c\"\n    min = 1\nfeature COPIES\n", 6, "defined twice"},
        {"option \"x\"\n", 1, "outside a feature"},
        {"feature COPIES\n  min = 1\n", 2, "outside an option"},
        {"feature COPIES\n  option \"c\"\n    maximum = 3\n", 3, "has no field"},
        {"feature COPIES\n  option \"c\"\n    min = 70000\n", 3, "does not fit"},
        {"feature COPIES\n  option \"c\"\n    min = x1\n", 3, "not a number"},
        {"feature COPIES\n  option \"c\"\n    min 1\n", 3, "expected: field = value"},
        {"feature COPIES\n  option \"c\n", 2, "unterminated"},
        {"feature PAPER\n  option \"p\"\n    media_ids = 1, 2, 3\n", 3, "takes 4 value"},
        {"feature PAPER\n  option \"p\"\n    media_ids = 1, 2, 3,\n", 3, "missing after ','"},
        {"feature PAPER\n  option \"p\"\n    width = 1\n    u32@36 = 2\n", 4, "overlaps"},
        {"feature PAPER\n  option \"p\"\n    u16@10 = 2\n", 3, "bad raw field"},
        {"feature COPIES\n  option \"a\" selected\n  option \"b\" selected\n", 3, "second selected"},
        {"feature COPIES\n  text \"a\" \"b\"\n", 2, "takes numeric options"},
        {"feature MODEL_ID\n  option \"a\"\n", 2, "takes text options"},
        {"feature MODEL_ID\n  text \"a\" \"\xff\"\n", 2, "UTF-8"},
        {"feature MODEL_ID\n  text \"a\"\n", 2, "expected: text"},
        // Values outside the ranges of the description's fields.
        {"feature DEVICE\n  option \"d\"\n    resolution = 300\n    graybalance_kind = 4\n", 4,
         "value 4 of field graybalance_kind is outside 0..3"},
        {"feature DEVICE\n  option \"d\"\n    chart_bits = 4\n", 3, "outside 0..3"},
        // Offset 28 at 1 keeps the user's paper: the field is named for that, not for the
        // opposite.
        {"feature DEVICE\n  option \"d\"\n    paper_follows_media = 1\n", 3, "has no field"},
        {"feature DEVICE\n  option \"d\"\n    chart_area = 101\n", 3, "outside 0..100"},
        {"feature PAPER\n  option \"p\"\n    rotation = 14\n", 3, "outside two decimal digits, each 0..3"},
        {"feature PAPER\n  option \"p\"\n    rotation = 130\n", 3, "outside two decimal digits"},
        {"feature PAPER\n  option \"p\"\n    cut_slot = 10\n", 3, "outside 0..9"},
        {"feature PAPER\n  option \"p\"\n    cut_slot = -1\n", 3, "outside 0..9"},
        {"feature PAPER\n  option \"p\"\n    orientation = 0\n", 3, "outside 1..2"},
        {"feature PRINTER_INFO_ROWS\n  option \"r\"\n    row = 7\n", 3, "outside 1..6"},
        {"feature PROPERTY_PAGES\n  option \"p\"\n    page = 4\n", 3,
         "value 4 of field page is outside one of 2, 3, 7, 12, 14, 23, 25, 26"},
        {"feature SPLIT_SCREEN\n  option \"s\"\n    count = 3\n", 3, "outside one of 1, 2, 4"},
        {"feature COPIES\n  option \"c\"\n    min = 1\n    max = 99\n    default = 100\n", 5,
         "default 100 is outside 1..99"},
        {"feature COPIES\n  option \"c\"\n    default = 5\n    min = 1\n    max = 3\nfeature SCALING\n", 5,
         "default 5 is outside 1..3"},
        {"feature COPIES\n  option \"c\"\n    min = 9\n    max = 3\n    default = 5\n  option \"d\"\n", 5,
         "minimum 9 is above maximum 3"},
        {"feature TONE\n  option \"t\"\n    min = 1\n    max = 3\n", 4, "default 0 is outside 1..3"},
        // One past each end of a field's width or range.
        {"feature COPIES\n  option \"c\"\n    max = 32768\n", 3, "does not fit"},
        {"feature COPIES\n  option \"c\"\n    min = -32769\n", 3, "does not fit"},
        {"feature DEVICE\n  option \"d\"\n    resolution = 65536\n", 3, "does not fit"},
        {"feature DEVICE\n  option \"d\"\n    resolution = -1\n", 3, "does not fit"},
        {"feature NUP_LAYOUT\n  option \"l\"\n    columns = -1\n", 3, "does not fit"},
        {"feature PAPER\n  option \"p\"\n    width = 2147483648\n", 3, "does not fit"},
        {"feature PAPER\n  option \"p\"\n    width = -2147483649\n", 3, "does not fit"},
        {"feature PAPER\n  option \"p\"\n    orientation = 3\n", 3, "outside 1..2"},
        {"feature PAPER\n  option \"p\"\n    rotation = 4\n", 3, "outside two decimal digits"},
        {"feature PAPER\n  option \"p\"\n    rotation = 40\n", 3, "outside two decimal digits"},
        {"feature PRINTER_INFO_ROWS\n  option \"r\"\n    row = 0\n", 3, "outside 1..6"},
        {"feature NUP_LAYOUT\n  option \"l\"\n    cut_count_rows = 2\n", 3, "outside 0..1"},
        {"feature DEVICE\n  option \"d\"\n    chart_area = 65535\n", 3, "outside 0..100"},
    };
    for (const auto& c : cases) {
        // The output starts non-empty, so the check below proves that a failed compile clears it
        // instead of leaving stale bytes.
        std::vector<uint8_t> out{1, 2, 3};
        model::CompileError error;
        EXPECT_FALSE(model::CompileModelSource(c.source, out, error)) << c.source;
        EXPECT_EQ(error.line, c.line) << c.source << " -> " << error.message;
        // The message is matched by substring, so extra context around the quoted words does not
        // break a case.
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.source << " -> " << error.message;
        EXPECT_TRUE(out.empty());
    }
}

TEST(ModelCompiler, TakesValuesAtTheEndsOfTheirRanges) {
    // Each case names the feature, the byte offset within its first option, whether the field is
    // 32 bits wide, and whether it is signed. The offsets show COPIES keeping min at 20, max at 22
    // and default at 24.
    const struct {
        const char* source;
        FeatureId feature;
        size_t offset;
        bool wide, isSigned;
        int64_t stored;
    } cases[] = {
        {"feature COPIES\n  option \"c\"\n    min = -32768\n    max = 32767\n    default = 32767\n", FEATURE_COPIES, 20,
         false, true, -32768},
        {"feature COPIES\n  option \"c\"\n    min = -32768\n    max = 32767\n    default = 32767\n", FEATURE_COPIES, 22,
         false, true, 32767},
        {"feature COPIES\n  option \"c\"\n    min = 3\n    max = 3\n    default = 3\n", FEATURE_COPIES, 24, false, true, 3},
        {"feature DEVICE\n  option \"d\"\n    resolution = 65535\n", FEATURE_DEVICE, 20, false, false, 65535},
        {"feature DEVICE\n  option \"d\"\n    graybalance_kind = 3\n", FEATURE_DEVICE, 24, false, false, 3},
        {"feature DEVICE\n  option \"d\"\n    chart_bits = 3\n", FEATURE_DEVICE, 30, false, false, 3},
        {"feature DEVICE\n  option \"d\"\n    chart_area = 100\n", FEATURE_DEVICE, 32, false, false, 100},
        {"feature PAPER\n  option \"p\"\n    cut_slot = 9\n", FEATURE_PAPER, 86, false, true, 9},
        {"feature PAPER\n  option \"p\"\n    rotation = 33\n", FEATURE_PAPER, 88, false, false, 33},
        {"feature PAPER\n  option \"p\"\n    orientation = 2\n", FEATURE_PAPER, 92, false, false, 2},
        {"feature PAPER\n  option \"p\"\n    width = 2147483647\n", FEATURE_PAPER, 36, true, true, 2147483647},
        {"feature PAPER\n  option \"p\"\n    width = -2147483648\n", FEATURE_PAPER, 36, true, true, -2147483648LL},
        {"feature PRINTER_INFO_ROWS\n  option \"r\"\n    row = 6\n", FEATURE_PRINTER_INFO_ROWS, 20, false, false, 6},
        {"feature PRINTER_INFO_ROWS\n  option \"r\"\n    row = 1\n", FEATURE_PRINTER_INFO_ROWS, 20, false, false, 1},
        {"feature NUP_LAYOUT\n  option \"l\"\n    columns = 4294967295\n", FEATURE_NUP_LAYOUT, 28, true, false,
         4294967295LL},
        {"feature NUP_LAYOUT\n  option \"l\"\n    cut_count_rows = 1\n", FEATURE_NUP_LAYOUT, 52, false, false, 1},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        model::CompileError error;
        ASSERT_TRUE(model::CompileModelSource(c.source, bytes, error)) << c.source << " -> " << error.message;
        // The compiled bytes are relocated in place before any option is looked up, as in every
        // compile test here.
        ASSERT_TRUE(RelocateDescription(bytes.data(), bytes.size()));
        const OptionNode* o = GetFirstOption(reinterpret_cast<const PrinterDescription*>(bytes.data()), c.feature);
        ASSERT_NE(o, nullptr) << c.source;
        // The accessor is chosen to match width and sign, and the result is widened to int64, so
        // both 4294967295 unsigned and -2147483648 signed compare exactly.
        const int64_t stored = c.wide ? (c.isSigned ? int64_t(OptionI32(o, c.offset)) : int64_t(OptionU32(o, c.offset)))
                                      : (c.isSigned ? int64_t(OptionI16(o, c.offset)) : int64_t(OptionU16(o, c.offset)));
        EXPECT_EQ(stored, c.stored) << c.source;
    }
}

TEST(ModelCompiler, WritesNamedAndRawFieldsAndTheSelectedOption) {
    // The source exercises decimal and hex values, a four-value list, a negative value, a raw u16
    // field at offset 94, a comment after "selected", and an escaped quote in a text value.
    const char* source =
        "feature PAPER \"Paper\"\n"
        "  option \"A\"\n"
        "    paper_id = 600\n"
        "  option \"B\" selected   # the default\n"
        "    paper_id = 0x259\n"
        "    media_ids = 1, 2, 3, 4\n"
        "    width = -5\n"
        "    u16@94 = 7\n"
        "feature MODEL_ID\n"
        "  text \"id\" \"Q\\\"Z\"\n";
    std::vector<uint8_t> bytes;
    model::CompileError error;
    ASSERT_TRUE(model::CompileModelSource(source, bytes, error)) << error.line << ": " << error.message;
    ASSERT_TRUE(RelocateDescription(bytes.data(), bytes.size()));
    auto* d = reinterpret_cast<const PrinterDescription*>(bytes.data());
    EXPECT_EQ(GetOptionCount(d, FEATURE_PAPER), 2);
    // "selected" on the second option makes index 1 the selected one.
    EXPECT_EQ(GetSelectedIndex(d, FEATURE_PAPER), 1);
    const PaperOption* b = AsPaper(GetSelectedOption(d, FEATURE_PAPER));
    EXPECT_EQ(b->paperId, 0x259);
    EXPECT_EQ(b->mediaIds[3], 4);
    EXPECT_EQ(b->width, -5);
    // The raw u16@94 value lands in the padding field of the paper option.
    EXPECT_EQ(b->padding, 7);
    EXPECT_EQ(std::u16string(OptionName(GetSelectedOption(d, FEATURE_PAPER))), u"B");
    // The escaped quote in the source comes through as a single quote character.
    EXPECT_EQ(std::u16string(FeatureString(d, FEATURE_MODEL_ID)), u"Q\"Z");
}

// The main page takes the mounted paper only while FEATURE_DEVICE offset 28 is 0.
TEST(ModelCompiler, PaperIgnoringTheMountedMediaIsOffset28AtOne) {
    // Both 0 and 1 compile, and each is stored unchanged at offset 28 of the device option.
    for (int value : {0, 1}) {
        const std::string source =
            "feature DEVICE\n  option \"d\"\n    paper_ignores_media = " + std::to_string(value) + "\n";
        std::vector<uint8_t> bytes;
        model::CompileError error;
        ASSERT_TRUE(model::CompileModelSource(source, bytes, error)) << error.line << ": " << error.message;
        ASSERT_TRUE(RelocateDescription(bytes.data(), bytes.size()));
        auto* d = reinterpret_cast<const PrinterDescription*>(bytes.data());
        EXPECT_EQ(OptionU16(GetFirstOption(d, FEATURE_DEVICE), 28), value);
    }
}

std::vector<uint8_t> ReadBuilt(const char* name) {
    // A file that cannot be opened reads as an empty vector, which the callers check for.
    std::ifstream in(testing_support::BuildBinDir() / "model" / name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fixture loads the built model image once per test, and d_ owns the loaded description.
class Rt310veModel : public ::testing::Test {
protected:
    void SetUp() override {
        bytes_ = ReadBuilt("RT310VE.DAT");
        ASSERT_FALSE(bytes_.empty()) << "the compiled model is missing";
        d_.reset(LoadDescriptionImage(bytes_.data(), bytes_.size()));
        ASSERT_NE(d_, nullptr);
    }
    std::vector<uint8_t> bytes_;
    DescriptionPtr d_;
};

TEST_F(Rt310veModel, CarriesEveryFeatureTheDriverReads) {
    for (FeatureId id = FEATURE_DEVICE; id <= FEATURE_SCREEN_ORDER; ++id) {
        // Id 4 and the ids from FEATURE_CUT_1 + 2 through FEATURE_CUT_9 are skipped; every other
        // id in the range must have at least one option.
        if (id == 4 || (id > FEATURE_CUT_1 + 1 && id <= FEATURE_CUT_9)) continue;
        EXPECT_NE(GetFirstOption(d_.get(), id), nullptr) << "feature " << id;
    }
    // Offset 20 of the device option is the resolution field, the same offset that
    // TakesValuesAtTheEndsOfTheirRanges writes.
    EXPECT_EQ(OptionU16(GetFirstOption(d_.get(), FEATURE_DEVICE), 20), 300);
    EXPECT_EQ(std::u16string(FeatureString(d_.get(), FEATURE_MONITOR_PROGRAM)), u"RT310VEsm.exe");
    EXPECT_EQ(std::u16string(FeatureString(d_.get(), FEATURE_MODEL_ID)), u"RT310VE");
    EXPECT_GT(OptionU16(GetFirstOption(d_.get(), FEATURE_STATUS_POLLING), 22), 0);
    // These are the same page kinds that the compiler accepts for PROPERTY_PAGES.
    const WORD kinds[] = {2, 3, 7, 12, 14, 23, 25, 26};
    for (const OptionNode* o = GetFirstOption(d_.get(), FEATURE_PROPERTY_PAGES); o; o = NextOption(o))
        EXPECT_NE(std::find(std::begin(kinds), std::end(kinds), OptionU16(o, 20)), std::end(kinds));
    for (const OptionNode* o = GetFirstOption(d_.get(), FEATURE_SPLIT_SCREEN); o; o = NextOption(o)) {
        // Offset 24 holds the split count, which must be one of the compiler's 1, 2 or 4.
        WORD count = OptionU16(o, 24);
        EXPECT_TRUE(count == 1 || count == 2 || count == 4) << count;
    }
}

TEST_F(Rt310veModel, PapersAreConsistent) {
    // Every pixel figure below is derived from the model's own resolution, not from a fixed value.
    const LONG dpi = OptionU16(GetFirstOption(d_.get(), FEATURE_DEVICE), 20);
    bool borderless = false, freeSize = false, layout = false;
    int count = 0;
    for (const OptionNode* o = GetFirstOption(d_.get(), FEATURE_PAPER); o; o = NextOption(o), ++count) {
        const PaperOption* p = AsPaper(o);
        std::u16string name(OptionName(o));
        EXPECT_LT(name.size(), 32u);
        // The page starts at the left and top margins and ends at the right and bottom ones.
        auto pixels = [dpi](LONG tenths) { return tenths * dpi / 254; };
        EXPECT_EQ(pixels(p->margins[0]) + p->pixelWidth + pixels(p->margins[2]), pixels(p->width)) << count;
        EXPECT_EQ(pixels(p->margins[1]) + p->pixelHeight + pixels(p->margins[3]), pixels(p->height)) << count;
        EXPECT_TRUE(p->orientation == 1 || p->orientation == 2);
        // Rotation is two decimal digits, each 0..3, the same rule the compiler applies.
        EXPECT_LE(p->rotation % 10, 3);
        EXPECT_LE(p->rotation / 10, 3);
        // The units digit of freeBorderless marks borderless and the tens digit marks free size;
        // at least one paper in the model must have each.
        borderless |= (p->freeBorderless % 10) != 0;
        freeSize |= (p->freeBorderless / 10) != 0;
        // A negative layoutIndex means the paper has no N-up layout.
        if (p->layoutIndex >= 0) {
            layout = true;
            const OptionNode* l = GetOptionAt(d_.get(), FEATURE_NUP_LAYOUT, p->layoutIndex);
            ASSERT_NE(l, nullptr);
            // Columns and rows sit at offsets 28 and 32 of the layout option, the same offsets the
            // compiler tests use.
            DWORD columns = OptionU32(l, 28), rows = OptionU32(l, 32);
            EXPECT_GE(columns * rows, 2u);
            // The cells divide the sheet into whole prints of whole inches.
            ASSERT_GT(columns, 0u);
            ASSERT_GT(rows, 0u);
            EXPECT_EQ(static_cast<DWORD>(p->pixelWidth) % columns, 0u);
            EXPECT_EQ(static_cast<DWORD>(p->pixelHeight) % rows, 0u);
            // Each cell must be a whole number of inches: for example, 3600 pixels at 300 dpi in 2
            // columns gives 1800 pixels, or 6 inches, per cell.
            EXPECT_EQ(static_cast<DWORD>(p->pixelWidth) / columns % static_cast<DWORD>(dpi), 0u);
            EXPECT_EQ(static_cast<DWORD>(p->pixelHeight) / rows % static_cast<DWORD>(dpi), 0u);
            // A sheet of one row or one column is cut into its cells.
            if (columns == 1 || rows == 1) {
                DriverDevMode dm;
                ASSERT_TRUE(BuildDefaultDevMode(&dm, nullptr, d_.get(), nullptr));
                // Starting from the default device mode, only the paper size is switched to this
                // paper before its metrics are applied.
                dm.dm.dmPaperSize = static_cast<SHORT>(p->paperId);
                ASSERT_TRUE(ApplyPaperMetrics(&dm, nullptr, d_.get(), TRUE));
                // The cut counts both equal the cell count, and the layout flag is set.
                EXPECT_EQ(dm.priv.cutcount_div, columns * rows) << std::string(name.begin(), name.end());
                EXPECT_EQ(dm.priv.cutcount_act, columns * rows);
                EXPECT_TRUE(dm.priv.flags & DMPF_LAYOUT_PAPER);
            }
        }
    }
    // The model must offer at least six papers, and the flags collected above must each be set by
    // some paper.
    EXPECT_GE(count, 6);
    EXPECT_TRUE(borderless);
    EXPECT_TRUE(freeSize);
    EXPECT_TRUE(layout);
}

TEST_F(Rt310veModel, YieldsAValidDefaultDevMode) {
    DriverDevMode dm;
    ASSERT_TRUE(BuildDefaultDevMode(&dm, u"RT-310 Series", d_.get(), nullptr));
    EXPECT_EQ(dm.dm.dmSize, 220);
    EXPECT_EQ(dm.dm.dmDriverExtra, 1752);
    EXPECT_EQ(dm.priv.signature, PRIVATE_DEVMODE_SIGNATURE);
    EXPECT_EQ(std::string(dm.priv.unique4, 4), "RT31");
    EXPECT_EQ(dm.dm.dmPrintQuality, 300);
    // The default paper size must name a paper in the model, and the form name and pixel sizes are
    // taken from that paper.
    const PaperOption* paper = FindPaperOption(d_.get(), static_cast<WORD>(dm.dm.dmPaperSize));
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->paperId, static_cast<WORD>(dm.dm.dmPaperSize));
    EXPECT_EQ(std::u16string(dm.dm.dmFormName), std::u16string(OptionName(reinterpret_cast<const OptionNode*>(paper))));
    EXPECT_EQ(dm.dm.dmPelsWidth, static_cast<DWORD>(paper->pixelWidth));
    EXPECT_EQ(dm.dm.dmPelsHeight, static_cast<DWORD>(paper->pixelHeight));
    const OptionNode* copies = GetFirstOption(d_.get(), FEATURE_COPIES);
    // The default copy count lies between the COPIES option's minimum at 20 and its maximum at 22.
    EXPECT_GE(dm.dm.dmCopies, OptionI16(copies, 20));
    EXPECT_LE(dm.dm.dmCopies, OptionI16(copies, 22));

    // Merging the default onto itself changes nothing of the private part.
    DriverDevMode merged = dm;
    // Merging the default onto a copy of itself must leave the private part byte-for-byte equal.
    ASSERT_TRUE(MergeDevMode(&merged, &dm.dm, d_.get(), nullptr));
    EXPECT_EQ(std::memcmp(&merged.priv, &dm.priv, sizeof dm.priv), 0);
}

// The grey-balance kind of every default device mode is one that jobs carry (0..2), also
// after the default settings file was read over it.
TEST_F(Rt310veModel, DefaultDevModeCarriesAGreyBalanceKindOfItsRange) {
    // The temporary machine supplies C:\Driver, where the built settings file is written.
    testing_support::TempMachine machine;
    std::vector<uint8_t> dsg = ReadBuilt("RT310VE.DSG");
    machine.WriteFile("C:\\Driver\\RT310VE.DSG", std::string(dsg.begin(), dsg.end()));
    DriverDevMode dm;
    ASSERT_TRUE(BuildDefaultDevMode(&dm, nullptr, d_.get(), nullptr));
    EXPECT_EQ(dm.priv.graybalance_type, 2);
    ASSERT_TRUE(ReadSettingsFile(&dm.dm, &dm.priv, u"C:\\Driver\\RT310VE.DSG", d_.get()));
    // The grey-balance kind stays 2 after the settings file has been read over the default.
    EXPECT_EQ(dm.priv.graybalance_type, 2);
}

// One byte of the shipped file changed: the TONE node's first-option offset (byte 3872)
// moved so that the option lies on the node. With 0 the option starts 8 bytes in front of
// the node and its name offset is the node's next offset, which relocation would rewrite
// and then follow. Every value of that byte but the shipped one makes records overlap or
// leave the file: refused, and nothing is read outside the file.
TEST_F(Rt310veModel, MovingTheToneOptionOntoItsNodeIsRefused) {
    // The TONE node starts at byte 3848, its feature id is a WORD at +16, and its first-option
    // offset is at +24. The id check fails loudly if the built file's layout changes.
    constexpr size_t kToneNode = 3848, kFirstOptionByte = kToneNode + 24;
    ASSERT_GT(bytes_.size(), kToneNode + 32);
    WORD id = 0;
    std::memcpy(&id, bytes_.data() + kToneNode + 16, sizeof id);
    ASSERT_EQ(id, FEATURE_TONE) << "the TONE node is no longer at byte 3848";
    const uint8_t shipped = bytes_[kFirstOptionByte];
    for (int value = 0; value < 256; ++value) {
        // Each value is tried on a fresh copy, so every load sees exactly one changed byte.
        std::vector<uint8_t> changed = bytes_;
        changed[kFirstOptionByte] = static_cast<uint8_t>(value);
        DescriptionPtr d(LoadDescriptionImage(changed.data(), changed.size()));
        // Only the shipped value loads; all 255 others are refused.
        EXPECT_EQ(d != nullptr, value == shipped) << "byte 3872 = " << value;
    }
    // The same file on disk, as the driver loads it.
    testing_support::TempMachine machine;
    std::vector<uint8_t> changed = bytes_;
    changed[kFirstOptionByte] = 0;
    // The change at 0 is written to disk, so the file loader is checked to refuse it as well as
    // the in-memory loader.
    machine.WriteFile("C:\\Driver\\RT310VE.DAT", std::string(changed.begin(), changed.end()));
    EXPECT_EQ(LoadDescriptionFile(u"C:\\Driver\\RT310VE.DAT"), nullptr);
}

TEST_F(Rt310veModel, DefaultSettingsFileIsReadable) {
    testing_support::TempMachine machine;
    std::vector<uint8_t> dsg = ReadBuilt("RT310VE.DSG");
    ASSERT_FALSE(dsg.empty());
    machine.WriteFile("C:\\Driver\\RT310VE.DSG", std::string(dsg.begin(), dsg.end()));
    DriverDevMode dm;
    ASSERT_TRUE(BuildDefaultDevMode(&dm, nullptr, d_.get(), nullptr));
    // Copies is set to 77 first, so that reading the file is seen to overwrite it with the file's
    // value of 1.
    dm.dm.dmCopies = 77;
    EXPECT_TRUE(ReadSettingsFile(&dm.dm, &dm.priv, u"C:\\Driver\\RT310VE.DSG", d_.get()));
    EXPECT_EQ(dm.dm.dmCopies, 1);
    // The paper size taken from the file must name a paper that exists in the model, and that
    // paper's id must match it.
    EXPECT_NE(FindPaperOption(d_.get(), static_cast<WORD>(dm.dm.dmPaperSize)), nullptr);
    EXPECT_EQ(FindPaperOption(d_.get(), static_cast<WORD>(dm.dm.dmPaperSize))->paperId,
              static_cast<WORD>(dm.dm.dmPaperSize));
}

}  // namespace
