#include "common/description.h"

#include <unordered_set>
#include <vector>

#include "common/printer_access.h"
#include "file_io.h"

namespace {

uint64_t Read64(const BYTE* base, size_t offset) {
    uint64_t v;
    std::memcpy(&v, base + offset, sizeof v);
    return v;
}
DWORD Read32(const BYTE* base, size_t offset) {
    DWORD v;
    std::memcpy(&v, base + offset, sizeof v);
    return v;
}
WORD Read16(const BYTE* base, size_t offset) {
    WORD v;
    std::memcpy(&v, base + offset, sizeof v);
    return v;
}
void Write64(BYTE* base, size_t offset, uint64_t v) { std::memcpy(base + offset, &v, sizeof v); }

// Smallest option record that the driver reads of each feature, head included.
size_t MinimumOptionSize(WORD feature) {
    switch (feature) {
        case FEATURE_DEVICE: return 38;
        case FEATURE_UI_SWITCHES: return 40;
        case FEATURE_PAPER: return sizeof(PaperOption);
        case FEATURE_NUP_LAYOUT: return 60;
        case FEATURE_PRINTER_INFO_ROWS: return 24;
        case FEATURE_SETTINGS_FOLDER: return 22;
        case FEATURE_STATUS_POLLING: return 28;
        case FEATURE_SMALL_MESSAGE_LAYOUT: return 100;
        case FEATURE_PROPERTY_PAGES: return 24;
        case FEATURE_SPLIT_SCREEN: return 28;
        case FEATURE_LAMINATE: case FEATURE_COLOR_PROFILE: case FEATURE_GAMMA:
        case FEATURE_INTERPOLATION: case FEATURE_SCREEN_ORDER: return 26;
        default:
            if (feature >= FEATURE_SCALING && feature <= FEATURE_GRAYBALANCE_STEP) return 26;
            if (feature >= FEATURE_CUT_1 && feature <= FEATURE_CUT_9) return 24;
            return sizeof(OptionNode);
    }
}

// Bounds and structure checks of an unrelocated image; records must lie between the
// header and the closing guard, strings must be 2-byte aligned and end inside the file,
// every list must be as long as its count says and no record may be reached twice.
class ImageChecker {
public:
    ImageChecker(const BYTE* base, size_t size) : base_(base), end_(size - 4) {}

    bool Check() {
        uint64_t feature = Read64(base_, 20);
        while (feature != 0) {
            if (!Record(feature, sizeof(FeatureNode))) return false;
            size_t at = static_cast<size_t>(feature);
            if (!String(Read64(base_, at + 8))) return false;
            WORD id = Read16(base_, at + 16);
            WORD count = Read16(base_, at + 18);
            uint64_t option = Read64(base_, at + 24);
            size_t listed = 0;
            while (option != 0) {
                if (++listed > count) return false;
                if (!Record(option, MinimumOptionSize(id))) return false;
                size_t o = static_cast<size_t>(option);
                if (!String(Read64(base_, o + 8))) return false;
                if (Read32(base_, o + 16) == OPTION_KIND_STRING) {
                    if (o + 28 > end_ || !String(Read64(base_, o + 20))) return false;
                }
                option = Read64(base_, o);
            }
            if (listed != count) return false;
            feature = Read64(base_, at);
        }
        return true;
    }

private:
    bool Record(uint64_t offset, size_t size) {
        if (offset < DESCRIPTION_HEADER_SIZE || offset > end_ || end_ - offset < size) return false;
        return seen_.insert(offset).second;
    }
    bool String(uint64_t offset) {
        if (offset < DESCRIPTION_HEADER_SIZE || offset >= end_ || (offset & 1)) return false;
        for (size_t at = static_cast<size_t>(offset); at + 2 <= end_; at += 2)
            if (Read16(base_, at) == 0) return true;
        return false;
    }

    const BYTE* base_;
    size_t end_;
    std::unordered_set<uint64_t> seen_;
};

const FeatureNode* FirstFeature(const PrinterDescription* d) {
    return d ? DescriptionPointer<const FeatureNode>(d->firstFeature) : nullptr;
}

}  // namespace

const WCHAR* OptionString(const OptionNode* option) {
    if (!option || option->kind != OPTION_KIND_STRING) return nullptr;
    return DescriptionPointer<const WCHAR>(Read64(reinterpret_cast<const BYTE*>(option), 20));
}

BOOL IsDescriptionImageValid(const void* block, size_t size) {
    if (!block || size < DESCRIPTION_HEADER_SIZE || size > 0xFFFFFFFEu) return FALSE;
    const BYTE* b = static_cast<const BYTE*>(block);
    return Read32(b, 4) == size && Read32(b, 0) == DESCRIPTION_GUARD && Read32(b, size - 4) == DESCRIPTION_GUARD;
}

BOOL RelocateDescription(void* image, size_t size) {
    if (!IsDescriptionImageValid(image, size)) return FALSE;
    BYTE* base = static_cast<BYTE*>(image);
    if (!ImageChecker(base, size).Check()) return FALSE;

    const uint64_t origin = reinterpret_cast<uintptr_t>(base);
    uint64_t feature = Read64(base, 20);
    if (feature) Write64(base, 20, feature + origin);
    while (feature) {
        size_t at = static_cast<size_t>(feature);
        uint64_t option = Read64(base, at + 24);
        if (option) Write64(base, at + 24, option + origin);
        while (option) {
            size_t o = static_cast<size_t>(option);
            Write64(base, o + 8, Read64(base, o + 8) + origin);
            if (Read32(base, o + 16) == OPTION_KIND_STRING) Write64(base, o + 20, Read64(base, o + 20) + origin);
            option = Read64(base, o);
            if (option) Write64(base, o, option + origin);
        }
        Write64(base, at + 8, Read64(base, at + 8) + origin);
        feature = Read64(base, at);
        if (feature) Write64(base, at, feature + origin);
    }
    return TRUE;
}

BOOL UnrelocateDescription(PrinterDescription* description) {
    if (!description) return FALSE;
    BYTE* base = reinterpret_cast<BYTE*>(description);
    const uint64_t origin = reinterpret_cast<uintptr_t>(base);
    FeatureNode* feature = DescriptionPointer<FeatureNode>(description->firstFeature);
    if (feature) description->firstFeature -= origin;
    while (feature) {
        OptionNode* option = DescriptionPointer<OptionNode>(feature->firstOption);
        if (option) feature->firstOption -= origin;
        while (option) {
            OptionNode* next = DescriptionPointer<OptionNode>(option->next);
            option->name -= origin;
            if (option->kind == OPTION_KIND_STRING) {
                BYTE* field = reinterpret_cast<BYTE*>(option) + 20;
                Write64(field, 0, Read64(field, 0) - origin);
            }
            if (next) option->next -= origin;
            option = next;
        }
        FeatureNode* next = DescriptionPointer<FeatureNode>(feature->next);
        feature->name -= origin;
        if (next) feature->next -= origin;
        feature = next;
    }
    return TRUE;
}

PrinterDescription* LoadDescriptionImage(const void* bytes, size_t size) {
    if (!IsDescriptionImageValid(bytes, size)) return nullptr;
    void* block = GlobalAlloc(GMEM_FIXED, size);
    if (!block) return nullptr;
    std::memcpy(block, bytes, size);
    auto* description = static_cast<PrinterDescription*>(block);
    if (!RelocateDescription(block, size) || !HasRequiredFeatures(description)) {
        GlobalFree(block);
        return nullptr;
    }
    return description;
}

PrinterDescription* LoadDescriptionFile(LPCWSTR path) {
    std::vector<BYTE> bytes;
    if (!common_io::ReadWholeFile(path, bytes, 0xFFFFFFFEu)) return nullptr;
    return LoadDescriptionImage(bytes.data(), bytes.size());
}

PrinterDescription* LoadPrinterDescription(HANDLE printer) {
    auto* info = static_cast<DRIVER_INFO_2W*>(GetPrinterDriverBuffer(printer, 2));
    if (!info) return nullptr;
    PrinterDescription* description = info->pDataFile ? LoadDescriptionFile(info->pDataFile) : nullptr;
    GlobalFree(info);
    return description;
}

BOOL FreeDescription(PrinterDescription* description) {
    if (description) GlobalFree(description);
    return TRUE;
}

const FeatureNode* FindFeatureNode(const PrinterDescription* description, FeatureId id) {
    for (const FeatureNode* f = FirstFeature(description); f; f = DescriptionPointer<const FeatureNode>(f->next))
        if (f->id == id && f->firstOption != 0) return f;
    return nullptr;
}

const OptionNode* GetFirstOption(const PrinterDescription* description, FeatureId id) {
    const FeatureNode* f = FindFeatureNode(description, id);
    return f ? DescriptionPointer<const OptionNode>(f->firstOption) : nullptr;
}

const OptionNode* GetOptionAt(const PrinterDescription* description, FeatureId id, int index) {
    if (index < 0) return nullptr;
    const OptionNode* option = GetFirstOption(description, id);
    for (int i = 0; option && i < index; ++i) option = NextOption(option);
    return option;
}

const OptionNode* GetSelectedOption(const PrinterDescription* description, FeatureId id) {
    const FeatureNode* f = FindFeatureNode(description, id);
    return f ? GetOptionAt(description, id, f->selected) : nullptr;
}

WORD GetSelectedIndex(const PrinterDescription* description, FeatureId id) {
    const FeatureNode* f = FindFeatureNode(description, id);
    return f ? f->selected : 0;
}

WORD GetOptionCount(const PrinterDescription* description, FeatureId id) {
    const FeatureNode* f = FindFeatureNode(description, id);
    return f ? f->optionCount : 0;
}

static bool CutSlotValid(int slot) { return slot >= 1 && slot <= 9; }

const OptionNode* GetSelectedCutOption(const PrinterDescription* description, int slot) {
    return CutSlotValid(slot) ? GetSelectedOption(description, static_cast<FeatureId>(FEATURE_CUT_1 + slot - 1)) : nullptr;
}

WORD GetCutOptionCount(const PrinterDescription* description, int slot) {
    return CutSlotValid(slot) ? GetOptionCount(description, static_cast<FeatureId>(FEATURE_CUT_1 + slot - 1)) : 0;
}

const OptionNode* GetCutFirstOption(const PrinterDescription* description, int slot) {
    return CutSlotValid(slot) ? GetFirstOption(description, static_cast<FeatureId>(FEATURE_CUT_1 + slot - 1)) : nullptr;
}

const PaperOption* FindPaperOption(const PrinterDescription* description, WORD paperId) {
    for (const OptionNode* o = GetFirstOption(description, FEATURE_PAPER); o; o = NextOption(o))
        if (AsPaper(o)->paperId == paperId) return AsPaper(o);
    const OptionNode* selected = GetSelectedOption(description, FEATURE_PAPER);
    return selected ? AsPaper(selected) : nullptr;
}

SHORT FeatureDefault(const PrinterDescription* description, FeatureId id, SHORT fallback) {
    const OptionNode* o = GetFirstOption(description, id);
    return o ? OptionI16(o, OPT_RANGE_DEFAULT) : fallback;
}

WORD SelectedValue(const PrinterDescription* description, FeatureId id, size_t offset, WORD fallback) {
    const OptionNode* o = GetSelectedOption(description, id);
    return o ? OptionU16(o, offset) : fallback;
}

const WCHAR* FeatureString(const PrinterDescription* description, FeatureId id) {
    return OptionString(GetFirstOption(description, id));
}

BOOL HasRequiredFeatures(const PrinterDescription* description) {
    if (!GetFirstOption(description, FEATURE_DEVICE) || !GetSelectedOption(description, FEATURE_PAPER) ||
        !GetSelectedOption(description, FEATURE_COLOR_PROFILE) || !GetFirstOption(description, FEATURE_SCALING) ||
        !GetFirstOption(description, FEATURE_COPIES) || !GetSelectedOption(description, FEATURE_INTERPOLATION) ||
        !GetFirstOption(description, FEATURE_SPLIT_SCREEN))
        return FALSE;
    WORD layouts = GetOptionCount(description, FEATURE_NUP_LAYOUT);
    for (const OptionNode* o = GetFirstOption(description, FEATURE_PAPER); o; o = NextOption(o)) {
        const PaperOption* paper = AsPaper(o);
        if (paper->cutSlot != 0 && !GetSelectedCutOption(description, paper->cutSlot)) return FALSE;
        if (paper->layoutIndex >= 0 && paper->layoutIndex >= layouts) return FALSE;
    }
    return TRUE;
}
