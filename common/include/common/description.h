// The printer description: the model's features (papers, setting ranges, layouts, property
// pages, status window layout, status monitor names) as linked records. The file is loaded
// whole into one block, checked, and its offsets are turned into pointers in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "windows.h"

using FeatureId = WORD;

#define FEATURE_DEVICE 1
#define FEATURE_UI_SWITCHES 2
#define FEATURE_PAPER 3
#define FEATURE_NUP_LAYOUT 5
#define FEATURE_LAMINATE 6
#define FEATURE_COLOR_PROFILE 7
#define FEATURE_GAMMA 8
#define FEATURE_PRINTER_INFO_ROWS 9
#define FEATURE_ABOUT_TEXT 10
#define FEATURE_SETTINGS_FOLDER 11
#define FEATURE_SCALING 12
#define FEATURE_COPIES 13
#define FEATURE_ADJUST_R 14
#define FEATURE_ADJUST_G 15
#define FEATURE_ADJUST_B 16
#define FEATURE_DARK 17
#define FEATURE_LIGHT 18
#define FEATURE_SHARPNESS 19
#define FEATURE_TONE 20
#define FEATURE_HSV_INTENSITY 21
#define FEATURE_HSV_SATURATION 22
#define FEATURE_HSV_VALUE 23
#define FEATURE_HSV_HUE 24
#define FEATURE_GRAYBALANCE_A 25
#define FEATURE_GRAYBALANCE_B 26
#define FEATURE_GRAYBALANCE_X 27
#define FEATURE_GRAYBALANCE_Y 28
#define FEATURE_GRAYBALANCE_STEP 29
#define FEATURE_STATUS_POLLING 30
#define FEATURE_SMALL_MESSAGE_LAYOUT 31
#define FEATURE_MONITOR_PROGRAM 32
#define FEATURE_MONITOR_FOLDER 33
#define FEATURE_MODEL_ID 34
#define FEATURE_GRAYBALANCE_MODE 35
#define FEATURE_CUT_1 36
#define FEATURE_CUT_9 44
#define FEATURE_PROPERTY_PAGES 45
#define FEATURE_INTERPOLATION 46
#define FEATURE_SPLIT_SCREEN 47
#define FEATURE_SCREEN_ORDER 48

#define DESCRIPTION_GUARD 0xCCCCCCCCu
#define DESCRIPTION_HEADER_SIZE 28
#define OPTION_KIND_STRING 1u

// Common option field offsets.
#define OPT_RANGE_MIN 20
#define OPT_RANGE_MAX 22
#define OPT_RANGE_DEFAULT 24
#define OPT_CHOICE_VALUE 20
#define OPT_CHOICE_LABEL 24

#pragma pack(push, 1)
// Header of the file and of the loaded block. After loading, `firstFeature` holds a pointer.
struct PrinterDescription {
    DWORD guard;
    DWORD size;
    BYTE unread[12];
    uint64_t firstFeature;
};

struct FeatureNode {
    uint64_t next;
    uint64_t name;
    WORD id;
    WORD optionCount;
    WORD selected;
    WORD padding;
    uint64_t firstOption;
};

// Head of every option; the fields from offset 20 depend on the feature.
struct OptionNode {
    uint64_t next;
    uint64_t name;
    DWORD kind;
};

// The option of FEATURE_PAPER.
struct PaperOption {
    uint64_t next;
    uint64_t name;  // the form name
    DWORD kind;
    WORD paperId;            // 20: dmPaperSize value
    WORD displayNameId;      // 22
    WORD mediaNameId;        // 24
    WORD printerPaperId;     // 26
    WORD mediaIds[4];        // 28
    LONG width;              // 36, 0.1 mm
    LONG height;             // 40, 0.1 mm
    LONG margins[4];         // 44: left, top, right, bottom, 0.1 mm
    LONG inset[4];           // 60: left, top, right, bottom, pixels
    LONG pixelWidth;         // 76
    LONG pixelHeight;        // 80
    SHORT freeBorderless;    // 84: units digit borderless, tens digit free size
    SHORT cutSlot;           // 86: 1..9, 0 none
    WORD rotation;           // 88
    SHORT layoutIndex;       // 90: index in FEATURE_NUP_LAYOUT, negative none
    WORD orientation;        // 92: 1 portrait, 2 landscape
    WORD padding;            // 94
};
#pragma pack(pop)

static_assert(sizeof(PrinterDescription) == DESCRIPTION_HEADER_SIZE);
static_assert(sizeof(FeatureNode) == 32);
static_assert(sizeof(OptionNode) == 20);
static_assert(sizeof(PaperOption) == 96);
static_assert(offsetof(PaperOption, paperId) == 20);
static_assert(offsetof(PaperOption, printerPaperId) == 26);
static_assert(offsetof(PaperOption, mediaIds) == 28);
static_assert(offsetof(PaperOption, width) == 36);
static_assert(offsetof(PaperOption, height) == 40);
static_assert(offsetof(PaperOption, margins) == 44);
static_assert(offsetof(PaperOption, inset) == 60);
static_assert(offsetof(PaperOption, pixelWidth) == 76);
static_assert(offsetof(PaperOption, pixelHeight) == 80);
static_assert(offsetof(PaperOption, freeBorderless) == 84);
static_assert(offsetof(PaperOption, cutSlot) == 86);
static_assert(offsetof(PaperOption, rotation) == 88);
static_assert(offsetof(PaperOption, layoutIndex) == 90);
static_assert(offsetof(PaperOption, orientation) == 92);

// Pointer fields of a loaded description.
template <class T>
inline T* DescriptionPointer(uint64_t field) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(field));
}

// Option field readers by record offset (records are packed: fields may be unaligned).
inline WORD OptionU16(const OptionNode* option, size_t offset) {
    WORD v;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(option) + offset, sizeof v);
    return v;
}
inline SHORT OptionI16(const OptionNode* option, size_t offset) { return static_cast<SHORT>(OptionU16(option, offset)); }
inline DWORD OptionU32(const OptionNode* option, size_t offset) {
    DWORD v;
    std::memcpy(&v, reinterpret_cast<const BYTE*>(option) + offset, sizeof v);
    return v;
}
inline LONG OptionI32(const OptionNode* option, size_t offset) { return static_cast<LONG>(OptionU32(option, offset)); }
// Name of an option (the form name of a paper); never NULL in a loaded description.
inline const WCHAR* OptionName(const OptionNode* option) { return DescriptionPointer<const WCHAR>(option->name); }
// Text of a string option; NULL for numeric options.
const WCHAR* OptionString(const OptionNode* option);
inline const PaperOption* AsPaper(const OptionNode* option) { return reinterpret_cast<const PaperOption*>(option); }

// Loading. Every failure gives NULL; a description that was read but is unsound or lacks a
// required feature also sets the last error to ERROR_INVALID_DATA.
PrinterDescription* LoadPrinterDescription(HANDLE printer);
PrinterDescription* LoadDescriptionFile(LPCWSTR path);
// Loads a description from bytes in memory (the same checks as a file).
PrinterDescription* LoadDescriptionImage(const void* bytes, size_t size);
BOOL FreeDescription(PrinterDescription* description);

// Checks of a raw file image: size field, both guards.
BOOL IsDescriptionImageValid(const void* block, size_t size);
// Checks every offset, list and string of an unrelocated image of `size` bytes: records lie
// between the header and the closing guard, no two overlap and none is reached twice,
// strings end inside the file and overlap no offset field. Answers the size of the block
// that the loaded description needs (the image, and behind it aligned copies of the
// strings at odd offsets), 0 when the image is unsound.
size_t DescriptionBlockSize(const void* image, size_t size);
// Checks the image like DescriptionBlockSize, then turns the offsets into pointers in a
// block of `capacity` bytes that holds the image. FALSE (and nothing changed) when the
// image is unsound or the block too small.
BOOL RelocateDescription(void* image, size_t size, size_t capacity);
BOOL RelocateDescription(void* image, size_t size);
// Turns the pointers of a loaded description back into offsets.
BOOL UnrelocateDescription(PrinterDescription* description);
// TRUE when the description carries every feature that the driver reads without a
// fallback: device, paper (with a selected option), colour profile (with a selected option),
// scaling, copies, interpolation, split screen, the cut features that papers name and
// enough layouts for the papers' layout indexes.
BOOL HasRequiredFeatures(const PrinterDescription* description);

// Lookups; absent features give NULL or 0.
const FeatureNode* FindFeatureNode(const PrinterDescription* description, FeatureId id);
const OptionNode* GetFirstOption(const PrinterDescription* description, FeatureId id);
const OptionNode* GetSelectedOption(const PrinterDescription* description, FeatureId id);
const OptionNode* GetOptionAt(const PrinterDescription* description, FeatureId id, int index);
WORD GetSelectedIndex(const PrinterDescription* description, FeatureId id);
WORD GetOptionCount(const PrinterDescription* description, FeatureId id);
const OptionNode* GetSelectedCutOption(const PrinterDescription* description, int slot);
WORD GetCutOptionCount(const PrinterDescription* description, int slot);
const OptionNode* GetCutFirstOption(const PrinterDescription* description, int slot);
const PaperOption* FindPaperOption(const PrinterDescription* description, WORD paperId);
inline const OptionNode* NextOption(const OptionNode* option) { return DescriptionPointer<const OptionNode>(option->next); }

// The default (offset 24) of the first option of a range feature, `fallback` when absent.
SHORT FeatureDefault(const PrinterDescription* description, FeatureId id, SHORT fallback = 0);
// A u16 field of the selected option, `fallback` when the feature is absent.
WORD SelectedValue(const PrinterDescription* description, FeatureId id, size_t offset, WORD fallback);
// The text of the first option of a string feature, NULL when absent.
const WCHAR* FeatureString(const PrinterDescription* description, FeatureId id);
