/*
 * Holds the fixed table of features the compiler accepts. Each FeatureSchema gives a name, an id,
 * whether the feature takes text or numeric options, a record size and its fields. Each
 * FieldSchema gives a name, a byte offset in the option record, a type, a value count and an
 * optional rule. Lookups scan the tables linearly and ignore case. KeepsRule tests a value against
 * a field's rule and spells out the allowed values for error messages. No named field lies below
 * offset 20.
 */
#include "model_schema.h"

#include <array>
#include <cctype>

namespace model {
namespace {

using T = FieldType;
using K = FieldRule::Kind;

// Bounds are inclusive, since KeepsRule tests with >= and <=.
constexpr FieldRule Between(int64_t lo, int64_t hi) { return {K::Range, lo, hi, nullptr, 0}; }
// Keeps a pointer to the array and its length N deduced from the array type; the arrays passed are
// static constants.
template <size_t N>
constexpr FieldRule OneOf(const int64_t (&values)[N]) { return {K::OneOf, 0, 0, values, N}; }

// The page kinds of the property sheet and the picture counts of the split screen.
constexpr int64_t kPageKinds[] = {2, 3, 7, 12, 14, 23, 25, 26};
// The allowed values of SPLIT_SCREEN's count field.
constexpr int64_t kPictureCounts[] = {1, 2, 4};

// Offsets are byte positions in the record. A gap such as 22 here is reached by no named field,
// only by a raw field like u16@22.
constexpr FieldSchema kDevice[] = {
    {"resolution", 20, T::U16, 1},      {"graybalance_kind", 24, T::U16, 1, Between(0, 3)},
    {"chart_grid", 26, T::U16, 1},      {"paper_ignores_media", 28, T::U16, 1},
    {"chart_bits", 30, T::U16, 1, Between(0, 3)}, {"chart_area", 32, T::U16, 1, Between(0, 100)},
    {"print_adjust", 34, T::U16, 1},    {"orientation_follows_paper", 36, T::U16, 1},
};
// Offset 34 has no named field here.
constexpr FieldSchema kUiSwitches[] = {
    {"copies", 20, T::U16, 1},        {"scaling", 22, T::U16, 1},      {"lamination", 24, T::U16, 1},
    {"cut", 26, T::U16, 1},           {"adjust_previews", 28, T::U16, 1}, {"handle_mode", 30, T::U16, 1},
    {"lut_controls", 32, T::U16, 1},  {"thumbnail", 36, T::U16, 1},    {"gamma_list", 38, T::U16, 1},
};
// Multi-value fields take consecutive slots: media_ids is four U16 values at 28..35, and inset is
// four I32 values at 60..75. Rotation must be two digits, each 0..3, so 13 passes and 14 does not.
constexpr FieldSchema kPaper[] = {
    {"paper_id", 20, T::U16, 1},         {"display_name", 22, T::U16, 1},
    {"media_name", 24, T::U16, 1},       {"printer_paper_id", 26, T::U16, 1},
    {"media_ids", 28, T::U16, 4},        {"width", 36, T::I32, 1},
    {"height", 40, T::I32, 1},           {"margins", 44, T::I32, 4},
    {"inset", 60, T::I32, 4},            {"pixel_width", 76, T::I32, 1},
    {"pixel_height", 80, T::I32, 1},     {"freesize_borderless", 84, T::I16, 1},
    {"cut_slot", 86, T::I16, 1, Between(0, 9)},
    {"rotation", 88, T::U16, 1, {K::TwoDigits, 0, 3, nullptr, 0}},
    {"layout", 90, T::I16, 1},           {"orientation", 92, T::U16, 1, Between(1, 2)},
};
// A multi-image sheet: its pixel size, the tile grid, the first tile's top-left corner and
// the steps to the next column and row (sheet pixels), and how the sheet is cut.
constexpr FieldSchema kLayout[] = {
    {"sheet_width", 20, T::I32, 1},  {"sheet_height", 24, T::I32, 1},
    {"columns", 28, T::U32, 1},      {"rows", 32, T::U32, 1},
    {"origin_x", 36, T::I32, 1},     {"origin_y", 40, T::I32, 1},
    {"step_x", 44, T::I32, 1},       {"step_y", 48, T::I32, 1},
    {"cut_count_rows", 52, T::U16, 1, Between(0, 1)},
    {"cut_counts", 54, T::U16, 1},   {"drawing_area", 58, T::U16, 1},
};
// Shared by LAMINATE, GAMMA, INTERPOLATION and SCREEN_ORDER; offset 22 is left unnamed.
constexpr FieldSchema kChoice[] = {{"value", 20, T::U16, 1}, {"label", 24, T::U16, 1}};
constexpr FieldSchema kProfile[] = {{"value", 20, T::U16, 1}, {"sent", 22, T::U16, 1}, {"label", 24, T::U16, 1}};
constexpr FieldSchema kInfoRows[] = {{"row", 20, T::U16, 1, Between(1, 6)}, {"shown", 22, T::U16, 1}};
constexpr FieldSchema kFolder[] = {{"folder", 20, T::U16, 1}};
// These three names and offsets are the ones the compiler's range check looks for and reads.
constexpr FieldSchema kRange[] = {{"min", 20, T::I16, 1}, {"max", 22, T::I16, 1}, {"default", 24, T::I16, 1}};
// Starts at offset 22; offset 20 has no named field.
constexpr FieldSchema kPolling[] = {{"interval", 22, T::U16, 1}, {"monitor_param2", 24, T::U16, 1}, {"monitor_param3", 26, T::U16, 1}};
// Each entry is four I32 values, 16 bytes, hence the steps of 16 from 20 up to 84, ending at 100.
constexpr FieldSchema kSmallLayout[] = {
    {"window", 20, T::I32, 4}, {"message", 36, T::I32, 4}, {"button", 52, T::I32, 4},
    {"button1", 68, T::I32, 4}, {"button2", 84, T::I32, 4},
};
// Shared by all nine CUT features.
constexpr FieldSchema kCut[] = {{"value", 20, T::U16, 1}, {"count", 22, T::U16, 1}};
constexpr FieldSchema kPages[] = {{"page", 20, T::U16, 1, OneOf(kPageKinds)}, {"title", 22, T::U16, 1}};
// count must be 1, 2 or 4.
constexpr FieldSchema kSplit[] = {
    {"label", 22, T::U16, 1}, {"count", 24, T::U16, 1, OneOf(kPictureCounts)}, {"gap", 26, T::U16, 1}};

// N, the field count, is taken from the array.
template <size_t N>
constexpr FeatureSchema Numeric(std::string_view name, uint16_t id, size_t size, const FieldSchema (&fields)[N]) {
    return {name, id, false, size, fields, N};
}
// Text features have no fields and a fixed record size of 28.
constexpr FeatureSchema Text(std::string_view name, uint16_t id) { return {name, id, true, 28, nullptr, 0}; }

// Each numeric feature's size reaches the end of its last field or beyond it: SMALL_MESSAGE_LAYOUT
// ends at 84 + 16 = 100, and PAPER ends at 94 with a size of 96.
constexpr FeatureSchema kFeatures[] = {
    Numeric("DEVICE", 1, 38, kDevice),
    Numeric("UI_SWITCHES", 2, 40, kUiSwitches),
    Numeric("PAPER", 3, 96, kPaper),
    Numeric("NUP_LAYOUT", 5, 60, kLayout),
    Numeric("LAMINATE", 6, 26, kChoice),
    Numeric("COLOR_PROFILE", 7, 26, kProfile),
    Numeric("GAMMA", 8, 26, kChoice),
    Numeric("PRINTER_INFO_ROWS", 9, 24, kInfoRows),
    Text("ABOUT_TEXT", 10),
    Numeric("SETTINGS_FOLDER", 11, 22, kFolder),
    Numeric("SCALING", 12, 26, kRange),
    Numeric("COPIES", 13, 26, kRange),
    Numeric("ADJUST_R", 14, 26, kRange),
    Numeric("ADJUST_G", 15, 26, kRange),
    Numeric("ADJUST_B", 16, 26, kRange),
    Numeric("DARK", 17, 26, kRange),
    Numeric("LIGHT", 18, 26, kRange),
    Numeric("SHARPNESS", 19, 26, kRange),
    Numeric("TONE", 20, 26, kRange),
    Numeric("HSV_INTENSITY", 21, 26, kRange),
    Numeric("HSV_SATURATION", 22, 26, kRange),
    Numeric("HSV_VALUE", 23, 26, kRange),
    Numeric("HSV_HUE", 24, 26, kRange),
    Numeric("GRAYBALANCE_A", 25, 26, kRange),
    Numeric("GRAYBALANCE_B", 26, 26, kRange),
    Numeric("GRAYBALANCE_X", 27, 26, kRange),
    Numeric("GRAYBALANCE_Y", 28, 26, kRange),
    Numeric("GRAYBALANCE_STEP", 29, 26, kRange),
    Numeric("STATUS_POLLING", 30, 28, kPolling),
    Numeric("SMALL_MESSAGE_LAYOUT", 31, 100, kSmallLayout),
    Text("MONITOR_PROGRAM", 32),
    Text("MONITOR_FOLDER", 33),
    Text("MODEL_ID", 34),
    Text("GRAYBALANCE_MODE", 35),
    Numeric("CUT_1", 36, 24, kCut),
    Numeric("CUT_2", 37, 24, kCut),
    Numeric("CUT_3", 38, 24, kCut),
    Numeric("CUT_4", 39, 24, kCut),
    Numeric("CUT_5", 40, 24, kCut),
    Numeric("CUT_6", 41, 24, kCut),
    Numeric("CUT_7", 42, 24, kCut),
    Numeric("CUT_8", 43, 24, kCut),
    Numeric("CUT_9", 44, 24, kCut),
    Numeric("PROPERTY_PAGES", 45, 24, kPages),
    Numeric("INTERPOLATION", 46, 26, kChoice),
    Numeric("SPLIT_SCREEN", 47, 28, kSplit),
    Numeric("SCREEN_ORDER", 48, 26, kChoice),
};

// Compares ASCII letters case-blind; the cast to unsigned char keeps toupper defined for bytes
// above 0x7F.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

// The prefix is dropped only when something follows it, so feature_paper finds PAPER, while
// FEATURE_ alone finds nothing.
const FeatureSchema* FindFeature(std::string_view name) {
    if (name.size() > 8 && SameName(name.substr(0, 8), "FEATURE_")) name.remove_prefix(8);
    for (const FeatureSchema& f : kFeatures)
        if (SameName(f.name, name)) return &f;
    return nullptr;
}

// Text features have fieldCount 0 and so never match a name.
const FieldSchema* FindField(const FeatureSchema& feature, std::string_view name) {
    for (size_t i = 0; i < feature.fieldCount; ++i)
        if (SameName(feature.fields[i].name, name)) return &feature.fields[i];
    return nullptr;
}

// 2 bytes for U16 and I16, 4 for the rest.
size_t FieldWidth(FieldType type) { return (type == FieldType::U16 || type == FieldType::I16) ? 2 : 4; }

// allowed is filled whenever a rule applies, and is left untouched for Any.
bool KeepsRule(const FieldRule& rule, int64_t value, std::string& allowed) {
    switch (rule.kind) {
        case K::Any:
            return true;
        case K::Range:
            allowed = std::to_string(rule.lo) + ".." + std::to_string(rule.hi);
            return value >= rule.lo && value <= rule.hi;
        // The list is built while searching: for the picture counts it reads "one of 1, 2, 4".
        case K::OneOf: {
            bool found = false;
            allowed = "one of";
            for (size_t i = 0; i < rule.valueCount; ++i) {
                allowed += (i ? ", " : " ") + std::to_string(rule.values[i]);
                found |= rule.values[i] == value;
            }
            return found;
        }
        // Both digits must lie within lo..hi: with 0..3, 31 passes and 40 fails on its tens digit.
        case K::TwoDigits:
            allowed = "two decimal digits, each " + std::to_string(rule.lo) + ".." + std::to_string(rule.hi);
            return value >= 0 && value <= 99 && value % 10 >= rule.lo && value % 10 <= rule.hi &&
                   value / 10 >= rule.lo && value / 10 <= rule.hi;
    }
    // Reached only for a kind outside the enumerators handled above.
    return false;
}

}  // namespace model
