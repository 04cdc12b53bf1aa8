// Loading, checking and looking up printer descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "common/description.h"
#include "description_builder.h"
#include "temp_machine.h"

namespace {

using testing_support::DescriptionBuilder;
using testing_support::DescriptionPtr;
using testing_support::PaperFields;
using Bytes = std::vector<uint8_t>;

// Wraps the loader's result so it is freed at scope end; null means the bytes were refused.
DescriptionPtr LoadBytes(const Bytes& bytes) { return DescriptionPtr(LoadDescriptionImage(bytes.data(), bytes.size())); }

// A layout whose first feature is the paper feature, so that the mutations below know
// where things are.
struct Sample {
    // layout holds byte offsets into bytes, which is how the mutations below patch records in
    // place with PutU64.
    Bytes bytes;
    model::DescriptionLayout layout;
    // features[0] is the paper node because Papers is set before any other feature. options[0]
    // lists that node's option records.
    size_t paperNode() const { return layout.features[0]; }
    size_t firstPaper() const { return layout.options[0][0]; }
    size_t secondPaper() const { return layout.options[0][1]; }
};

// Two papers, the default one and 5x7 with paperId 523, plus every other feature the loader
// requires, copied from Minimal so the unchanged sample loads. The model id comes right after
// paper, so options[1][0] is its text option.
Sample MakeSample() {
    DescriptionBuilder b;
    b.Papers({PaperFields{}, PaperFields{.name = u"5x7", .paperId = 523}});
    DescriptionBuilder minimal = DescriptionBuilder::Minimal();
    for (uint16_t id : {FEATURE_MODEL_ID, FEATURE_DEVICE, FEATURE_COLOR_PROFILE, FEATURE_SCALING, FEATURE_COPIES,
                        FEATURE_INTERPOLATION, FEATURE_SPLIT_SCREEN})
        b.Feature(id) = minimal.Feature(id);
    Sample s;
    // Bytes also fills layout with where each node and option landed.
    s.bytes = b.Bytes(&s.layout);
    return s;
}

// Appends `bytes` in front of the closing guard at an offset whose remainder by
// `alignment` is `skew`, keeps the size field right, and answers that offset.
size_t Append(Bytes& file, const Bytes& bytes, size_t alignment = 8, size_t skew = 0) {
    // Drops the closing guard, pads with zeros to the wanted remainder, places bytes there, then
    // restores the guard and writes the total size at offset 4. A 100-byte file with alignment 2
    // and skew 1 is cut to 96 and padded to 97, and the bytes start at 97.
    file.resize(file.size() - 4);
    while (file.size() % alignment != skew) file.push_back(0);
    size_t at = file.size();
    file.insert(file.end(), bytes.begin(), bytes.end());
    file.insert(file.end(), {0xCC, 0xCC, 0xCC, 0xCC});
    model::PutU32(file, 4, static_cast<uint32_t>(file.size()));
    return at;
}

// Little-endian UTF-16 with a zero terminator, so u"Odd" takes 8 bytes.
Bytes Utf16(const std::u16string& text) {
    Bytes out;
    for (char16_t c : text) out.insert(out.end(), {uint8_t(c & 0xFF), uint8_t(c >> 8)});
    out.insert(out.end(), {0, 0});
    return out;
}

// A feature node's bytes.
Bytes Node(uint64_t next, uint64_t name, uint16_t id, uint16_t count, uint64_t firstOption) {
    // A 32-byte node: next at 0, name at 8, id at 16, option count at 18, first option at 24.
    // Bytes 20 to 23 stay zero.
    Bytes node(32, 0);
    model::PutU64(node, 0, next);
    model::PutU64(node, 8, name);
    model::PutU16(node, 16, id);
    model::PutU16(node, 18, count);
    model::PutU64(node, 24, firstOption);
    return node;
}

uint64_t Get64(const Bytes& file, size_t at) {
    uint64_t v = 0;
    // memcpy lets the read start at any offset, aligned or not.
    std::memcpy(&v, file.data() + at, sizeof v);
    return v;
}

struct Mutation {
    const char* what;
    std::function<void(Sample&)> change;
};

// Each mutation is applied to a fresh sample. The header holds the size at 4 and the first feature
// offset at 20. A refusal must leave ERROR_INVALID_DATA as the last error.
TEST(DescriptionLoading, RefusesUnsoundFiles) {
    const Mutation cases[] = {
        {"size field one less than the length", [](Sample& s) { model::PutU32(s.bytes, 4, s.bytes.size() - 1); }},
        {"last four bytes are not the guard", [](Sample& s) { s.bytes.back() = 0; }},
        {"first guard missing", [](Sample& s) { s.bytes[0] = 0; }},
        {"shorter than the header", [](Sample& s) { s.bytes.resize(20); }},
        {"feature offset past the end", [](Sample& s) { model::PutU64(s.bytes, 20, s.bytes.size() + 8); }},
        {"feature inside the header", [](Sample& s) { model::PutU64(s.bytes, 20, 4); }},
        {"feature overlapping the closing guard", [](Sample& s) { model::PutU64(s.bytes, 20, s.bytes.size() - 16); }},
        {"option offset past the end", [](Sample& s) { model::PutU64(s.bytes, s.paperNode() + 24, 1u << 30); }},
        {"option name offset 0", [](Sample& s) { model::PutU64(s.bytes, s.firstPaper() + 8, 0); }},
        {"feature name offset 0", [](Sample& s) { model::PutU64(s.bytes, s.paperNode() + 8, 0); }},
        {"option list that loops", [](Sample& s) { model::PutU64(s.bytes, s.secondPaper(), s.firstPaper()); }},
        {"feature list that loops", [](Sample& s) { model::PutU64(s.bytes, s.layout.features.back(), s.paperNode()); }},
        {"string option pointing at an unterminated string",
         [](Sample& s) {
             // The model id is the last text option; make its text run into the guard.
             size_t option = s.layout.options[1][0];
             // Text offsets sit at option + 20. Placing the text on the two bytes before the guard
             // and making them non-zero leaves no terminator before the guard.
             model::PutU64(s.bytes, option + 20, s.bytes.size() - 6);
             model::PutU16(s.bytes, s.bytes.size() - 6, 0x41);
         }},
        {"string option text running into the closing guard at an odd offset",
         [](Sample& s) {
             size_t option = s.layout.options[1][0];
             // The text starts at an odd offset one byte before the guard, so its first unit
             // already reaches into the guard.
             model::PutU64(s.bytes, option + 20, s.bytes.size() - 5);
         }},
        // Records that share bytes: relocation would rewrite the one through the other.
        {"option overlapping the option before it",
         [](Sample& s) {
             // Two papers 40 bytes apart, both with the first paper's name.
             Bytes pair(96 + 40, 0);
             // Each record is longer than 40 bytes, so the two overlap. The first's next points at
             // the second, both take the first paper's name, and the paper node's first option
             // points at the first.
             const uint64_t name = Get64(s.bytes, s.firstPaper() + 8);
             size_t at = Append(s.bytes, pair);
             model::PutU64(s.bytes, at, at + 40);
             model::PutU64(s.bytes, at + 8, name);
             model::PutU64(s.bytes, at + 40 + 8, name);
             model::PutU64(s.bytes, s.paperNode() + 24, at);
         }},
        {"feature node inside a paper option",
         [](Sample& s) {
             // A node of feature 4 (no reader, no options) over the paper's size fields.
             size_t node = s.firstPaper() + 32;
             Bytes bytes = Node(0, Get64(s.bytes, s.paperNode() + 8), 4, 0, 0);
             std::copy(bytes.begin(), bytes.end(), s.bytes.begin() + static_cast<std::ptrdiff_t>(node));
             model::PutU64(s.bytes, s.layout.features.back(), node);
         }},
        {"option 8 bytes before its feature node, so that its name is the node's next offset",
         [](Sample& s) {
             // Builds an end node, 8 zero bytes, then a node with one option starting 8 bytes
             // before it. The later Append calls land on 8-byte boundaries without padding, so the
             // option's name field at +8 is exactly the node's next offset.
             const uint64_t name = Get64(s.bytes, s.paperNode() + 8);
             size_t end = Append(s.bytes, Node(0, name, 4, 0, 0));
             size_t node = Append(s.bytes, Bytes(8, 0)) + 8;
             Append(s.bytes, Node(end, name, 4, 1, node - 8));
             model::PutU64(s.bytes, s.layout.features.back(), node);
         }},
        {"paper name over the paper's own next offset",
         [](Sample& s) { model::PutU64(s.bytes, s.firstPaper() + 8, s.firstPaper()); }},
        {"text over the node's first-option offset",
         [](Sample& s) { model::PutU64(s.bytes, s.layout.options[1][0] + 20, s.layout.features[1] + 24); }},
    };
    // The unchanged sample must load, or every refusal below would pass without testing anything.
    ASSERT_NE(LoadBytes(MakeSample().bytes), nullptr) << "the unchanged sample must load";
    for (const auto& c : cases) {
        Sample s = MakeSample();
        c.change(s);
        // Seeds the last error with a different value, so the check sees what the loader set.
        SetLastError(0xDEAD);
        EXPECT_EQ(LoadBytes(s.bytes), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << c.what;
    }
}

// What the format allows: strings at odd offsets (read from aligned copies), option counts
// that differ from the list's length, one string named by several records.
TEST(DescriptionLoading, ToleratesWhatTheFormatAllows) {
    const struct {
        const char* what;
        std::function<void(Sample&)> change;
        std::function<void(const PrinterDescription*)> check;
    } cases[] = {
        {"option count above the list length", [](Sample& s) { model::PutU16(s.bytes, s.paperNode() + 18, 3); },
         [](const PrinterDescription* d) {
             // The stored count 3 is reported as is, but lookups stop at the two records the list
             // holds.
             EXPECT_EQ(GetOptionCount(d, FEATURE_PAPER), 3);
             EXPECT_NE(GetOptionAt(d, FEATURE_PAPER, 1), nullptr);
             EXPECT_EQ(GetOptionAt(d, FEATURE_PAPER, 2), nullptr);
         }},
        {"option count below the list length", [](Sample& s) { model::PutU16(s.bytes, s.paperNode() + 18, 1); },
         [](const PrinterDescription* d) {
             // The paper list is walked past the stored count of 1: the second paper, 523, is
             // still found.
             EXPECT_EQ(GetOptionCount(d, FEATURE_PAPER), 1);
             EXPECT_EQ(FindPaperOption(d, 523)->paperId, 523);
         }},
        {"paper name at an odd offset",
         [](Sample& s) { model::PutU64(s.bytes, s.secondPaper() + 8, Append(s.bytes, Utf16(u"Odd 5x7"), 2, 1)); },
         [](const PrinterDescription* d) {
             // The file offset is odd, yet the name handed back is 2-byte aligned, so it is read
             // from a copy.
             const WCHAR* name = OptionName(GetOptionAt(d, FEATURE_PAPER, 1));
             EXPECT_EQ(reinterpret_cast<uintptr_t>(name) % 2, 0u);
             EXPECT_EQ(std::u16string(name), u"Odd 5x7");
         }},
        {"model id text and name at odd offsets, one string for both",
         [](Sample& s) {
             // One odd string serves as both the model id's text and its option name.
             size_t text = Append(s.bytes, Utf16(u"QZ99X"), 2, 1);
             model::PutU64(s.bytes, s.layout.options[1][0] + 20, text);
             model::PutU64(s.bytes, s.layout.options[1][0] + 8, text);
         },
         [](const PrinterDescription* d) {
             const WCHAR* text = FeatureString(d, FEATURE_MODEL_ID);
             EXPECT_EQ(reinterpret_cast<uintptr_t>(text) % 2, 0u);
             EXPECT_EQ(std::u16string(text), u"QZ99X");
             EXPECT_EQ(std::u16string(OptionName(GetFirstOption(d, FEATURE_MODEL_ID))), u"QZ99X");
         }},
        {"odd string starting inside another odd string",
         [](Sample& s) {
             size_t text = Append(s.bytes, Utf16(u"ABCDEF"), 2, 1);
             // text + 4 skips two UTF-16 units of ABCDEF, so the model id reads CDEF while the
             // paper is named by the whole string.
             model::PutU64(s.bytes, s.layout.options[1][0] + 20, text + 4);
             model::PutU64(s.bytes, s.secondPaper() + 8, text);
         },
         [](const PrinterDescription* d) {
             EXPECT_EQ(std::u16string(FeatureString(d, FEATURE_MODEL_ID)), u"CDEF");
             EXPECT_EQ(std::u16string(OptionName(GetOptionAt(d, FEATURE_PAPER, 1))), u"ABCDEF");
         }},
        {"two papers named by one string",
         [](Sample& s) { model::PutU64(s.bytes, s.secondPaper() + 8, Get64(s.bytes, s.firstPaper() + 8)); },
         [](const PrinterDescription* d) {
             // A shared even-offset string yields the same pointer for both papers.
             EXPECT_EQ(OptionName(GetOptionAt(d, FEATURE_PAPER, 0)), OptionName(GetOptionAt(d, FEATURE_PAPER, 1)));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sample s = MakeSample();
        c.change(s);
        DescriptionPtr d = LoadBytes(s.bytes);
        ASSERT_NE(d, nullptr);
        c.check(d.get());

        // Relocated in a block with room for the copies, the image turns back into the file.
        const size_t capacity = DescriptionBlockSize(s.bytes.data(), s.bytes.size());
        ASSERT_GE(capacity, s.bytes.size());
        Bytes image = s.bytes;
        image.resize(capacity, 0);
        ASSERT_TRUE(RelocateDescription(image.data(), s.bytes.size(), capacity));
        ASSERT_TRUE(UnrelocateDescription(reinterpret_cast<PrinterDescription*>(image.data())));
        image.resize(s.bytes.size());
        EXPECT_EQ(image, s.bytes);
    }
}

// A block that holds only the file has no room for the copies of odd strings: refused,
// and the image stays as it was.
TEST(DescriptionLoading, OddStringsNeedRoomBehindTheImage) {
    Sample s = MakeSample();
    model::PutU64(s.bytes, s.secondPaper() + 8, Append(s.bytes, Utf16(u"Odd"), 2, 1));
    const Bytes file = s.bytes;
    EXPECT_GT(DescriptionBlockSize(file.data(), file.size()), file.size());
    // Relocating with no capacity given fails when there are odd strings, and must leave every
    // byte unchanged.
    EXPECT_FALSE(RelocateDescription(s.bytes.data(), s.bytes.size()));
    EXPECT_EQ(s.bytes, file);
    // Without odd strings the image is relocated where it lies.
    Sample plain = MakeSample();
    // With no odd strings, the block is exactly the file's size.
    EXPECT_EQ(DescriptionBlockSize(plain.bytes.data(), plain.bytes.size()), plain.bytes.size());
}

// Each case alters a fresh Minimal description and must make Load return null. The unaltered
// Minimal is checked to load first.
TEST(DescriptionLoading, RefusesDescriptionsWithoutRequiredFeatures) {
    const struct {
        const char* what;
        std::function<void(DescriptionBuilder&)> change;
    } cases[] = {
        {"no device", [](DescriptionBuilder& b) { b.Remove(FEATURE_DEVICE); }},
        {"no paper", [](DescriptionBuilder& b) { b.Remove(FEATURE_PAPER); }},
        {"paper selected past its list", [](DescriptionBuilder& b) { b.Selected(FEATURE_PAPER, 2); }},
        {"no colour profile", [](DescriptionBuilder& b) { b.Remove(FEATURE_COLOR_PROFILE); }},
        {"colour profile selected past its list", [](DescriptionBuilder& b) { b.Selected(FEATURE_COLOR_PROFILE, 5); }},
        {"no scaling", [](DescriptionBuilder& b) { b.Remove(FEATURE_SCALING); }},
        {"no copies", [](DescriptionBuilder& b) { b.Remove(FEATURE_COPIES); }},
        {"no interpolation", [](DescriptionBuilder& b) { b.Remove(FEATURE_INTERPOLATION); }},
        {"no split screen", [](DescriptionBuilder& b) { b.Remove(FEATURE_SPLIT_SCREEN); }},
        {"paper names a cut slot without its feature", [](DescriptionBuilder& b) { b.Option(FEATURE_PAPER, 1).I16(86, 3); }},
        {"paper names cut slot 10", [](DescriptionBuilder& b) { b.Option(FEATURE_PAPER, 1).I16(86, 10); }},
        {"paper names a layout that is not there",
         [](DescriptionBuilder& b) {
             b.AddLayout(2, 1);
             // Paper field 90 set to 1 names a layout index this description does not hold.
             b.Option(FEATURE_PAPER, 0).I16(90, 1);
         }},
    };
    ASSERT_NE(DescriptionBuilder::Minimal().Load(), nullptr);
    for (const auto& c : cases) {
        DescriptionBuilder b = DescriptionBuilder::Minimal();
        c.change(b);
        EXPECT_EQ(b.Load(), nullptr) << c.what;
    }
    // The same papers load once the features they name are there.
    DescriptionBuilder b = DescriptionBuilder::Minimal();
    // Adding cut slot 3 and setting field 90 to 0 lets the same paper fields resolve, so the
    // earlier refusals came only from the missing features.
    b.AddLayout(2, 1).Cuts(3, {{0, 1}, {1, 2}});
    b.Option(FEATURE_PAPER, 0).I16(90, 0);
    b.Option(FEATURE_PAPER, 1).I16(86, 3);
    EXPECT_NE(b.Load(), nullptr);
}

TEST(DescriptionLoading, EmptyDescriptionAnswersNothing) {
    // The smallest file: the header and the closing guard.
    Bytes bytes = model::WriteDescription({});
    // 32 bytes: the header and the closing guard, with no features.
    ASSERT_EQ(bytes.size(), 32u);
    ASSERT_TRUE(IsDescriptionImageValid(bytes.data(), bytes.size()));
    ASSERT_TRUE(RelocateDescription(bytes.data(), bytes.size()));
    // Relocated in place, the image is read as a PrinterDescription, and every paper lookup
    // answers null or 0.
    auto* d = reinterpret_cast<const PrinterDescription*>(bytes.data());
    EXPECT_EQ(GetFirstOption(d, FEATURE_PAPER), nullptr);
    EXPECT_EQ(GetSelectedOption(d, FEATURE_PAPER), nullptr);
    EXPECT_EQ(GetSelectedIndex(d, FEATURE_PAPER), 0);
    EXPECT_EQ(GetOptionCount(d, FEATURE_PAPER), 0);
    EXPECT_EQ(FindPaperOption(d, 530), nullptr);
    EXPECT_FALSE(HasRequiredFeatures(d));
    // Without its required features the loader refuses it.
    Bytes again = model::WriteDescription({});
    EXPECT_EQ(LoadBytes(again), nullptr);
}

TEST(DescriptionLoading, RelocationRoundTrips) {
    Bytes original = DescriptionBuilder::Minimal().Bytes();
    Bytes image = original;
    // The image differs once relocated, and unrelocating restores it byte for byte.
    ASSERT_TRUE(RelocateDescription(image.data(), image.size()));
    EXPECT_NE(image, original);
    ASSERT_TRUE(UnrelocateDescription(reinterpret_cast<PrinterDescription*>(image.data())));
    EXPECT_EQ(image, original);
}

TEST(DescriptionLoading, LoadsFromFilesAndPrinters) {
    // TempMachine provides the C: paths LoadDescriptionFile reads. A missing file leaves
    // ERROR_FILE_NOT_FOUND, null arguments give null, and FreeDescription(nullptr) reports
    // success.
    testing_support::TempMachine machine;
    DescriptionBuilder::Minimal().WriteTo(machine, "C:\\Models\\TEST.DAT");
    DescriptionPtr d(LoadDescriptionFile(u"C:\\Models\\TEST.DAT"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(GetOptionCount(d.get(), FEATURE_PAPER), 2);
    SetLastError(0xDEAD);
    EXPECT_EQ(LoadDescriptionFile(u"C:\\Models\\MISSING.DAT"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(LoadDescriptionFile(nullptr), nullptr);
    EXPECT_EQ(LoadPrinterDescription(nullptr), nullptr);
    EXPECT_TRUE(FreeDescription(nullptr));
}

TEST(DescriptionLookup, FeatureNodeWithoutOptionsIsPassedOver) {
    DescriptionBuilder minimal = DescriptionBuilder::Minimal();
    std::vector<model::FeatureRecord> features;
    // The first paper node has no options. Lookups pass it by and use the second node, which holds
    // Minimal's papers with index 1 selected, paper 523.
    model::FeatureRecord emptyPaper;
    emptyPaper.id = FEATURE_PAPER;
    emptyPaper.name = u"empty";
    features.push_back(emptyPaper);
    features.push_back(minimal.Feature(FEATURE_PAPER));
    features.back().selected = 1;
    for (uint16_t id : {FEATURE_DEVICE, FEATURE_COLOR_PROFILE, FEATURE_SCALING, FEATURE_COPIES, FEATURE_INTERPOLATION,
                        FEATURE_SPLIT_SCREEN})
        features.push_back(minimal.Feature(id));
    DescriptionPtr d = LoadBytes(model::WriteDescription(features));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(GetOptionCount(d.get(), FEATURE_PAPER), 2);
    EXPECT_EQ(GetSelectedIndex(d.get(), FEATURE_PAPER), 1);
    EXPECT_EQ(AsPaper(GetSelectedOption(d.get(), FEATURE_PAPER))->paperId, 523);
}

TEST(DescriptionLookup, SelectedAndCutAndPaperLookups) {
    DescriptionBuilder b = DescriptionBuilder::Minimal();
    // Selected index 2 equals the count of 2, so no option is selected though both exist.
    // OptionU16 at 20 reads the second choice's 20.
    b.Choices(FEATURE_GAMMA, {{u"g1", 10, 0}, {u"g2", 20, 0}}, 2);  // selected index == count
    // Cut slots 1, 2 and 9 get 3, 2 and 1 options. Slot 2 selects index 1, whose value at 20 is 6.
    b.Cuts(2, {{5, 1}, {6, 2}}, 1);
    b.Cuts(1, {{7, 1}, {8, 2}, {9, 3}}, 0);  // the first and the last slot, each with its own count
    b.Cuts(9, {{4, 1}}, 0);
    DescriptionPtr d = b.Load();
    ASSERT_NE(d, nullptr);

    EXPECT_EQ(GetSelectedOption(d.get(), FEATURE_GAMMA), nullptr);
    EXPECT_EQ(GetOptionCount(d.get(), FEATURE_GAMMA), 2);
    EXPECT_EQ(OptionU16(GetOptionAt(d.get(), FEATURE_GAMMA, 1), 20), 20);
    EXPECT_EQ(GetOptionAt(d.get(), FEATURE_GAMMA, -1), nullptr);

    // Slots without cuts, such as 0, 8, 10 and negative ones, give no first or selected option and
    // a count of 0.
    const struct { int slot; bool found; WORD count; } cuts[] = {
        {0, false, 0}, {1, true, 3}, {2, true, 2}, {8, false, 0}, {9, true, 1}, {10, false, 0}, {-3, false, 0},
    };
    for (const auto& c : cuts) {
        EXPECT_EQ(GetSelectedCutOption(d.get(), c.slot) != nullptr, c.found) << c.slot;
        EXPECT_EQ(GetCutFirstOption(d.get(), c.slot) != nullptr, c.found) << c.slot;
        EXPECT_EQ(GetCutOptionCount(d.get(), c.slot), c.count) << c.slot;
    }
    EXPECT_EQ(OptionU16(GetSelectedCutOption(d.get(), 2), 20), 6);

    // 523 and 530 are found as asked; the unknown 999 yields the paper with id 530.
    const struct { WORD asked; WORD found; } papers[] = {{523, 523}, {530, 530}, {999, 530}};
    for (const auto& p : papers) {
        const PaperOption* paper = FindPaperOption(d.get(), p.asked);
        ASSERT_NE(paper, nullptr);
        EXPECT_EQ(paper->paperId, p.found) << p.asked;
    }
    EXPECT_EQ(std::u16string(OptionName(GetFirstOption(d.get(), FEATURE_PAPER))), u"4x6");
    EXPECT_EQ(std::u16string(FeatureString(d.get(), FEATURE_MODEL_ID)), u"RT310VE");
    // A paper option carries no string, so OptionString gives null.
    EXPECT_EQ(OptionString(GetFirstOption(d.get(), FEATURE_PAPER)), nullptr);
    EXPECT_EQ(FeatureDefault(d.get(), FEATURE_COPIES), 1);
    // FeatureDefault takes a fallback as its third argument; for FEATURE_TONE in this description
    // the answer is that 7.
    EXPECT_EQ(FeatureDefault(d.get(), FEATURE_TONE, 7), 7);
}

}  // namespace
