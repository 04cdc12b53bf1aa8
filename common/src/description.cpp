#include "common/description.h"

#include <algorithm>
#include <map>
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

// Bytes of an option record that the driver reads: the feature's fields, and the string
// offset at 20 of a string option.
size_t OptionExtent(WORD feature, DWORD kind) {
    size_t size = MinimumOptionSize(feature);
    return kind == OPTION_KIND_STRING ? std::max<size_t>(size, 28) : size;
}

// Strings at odd offsets are copied behind the image, each after the u64 file offset it
// came from, so that every string of a loaded description is 2-byte aligned.
constexpr size_t kCopyTag = 8;

size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The checked shape of an unrelocated image: every record lies between the header and the
// closing guard, no two records overlap, no record is reached twice, every string ends
// inside the file and overlaps no field that relocation rewrites.
class ImageChecker {
public:
    ImageChecker(const BYTE* base, size_t size) : base_(base), size_(size), end_(size - 4) {}

    bool Check() {
        uint64_t feature = Read64(base_, 20);
        while (feature != 0) {
            if (!Record(feature, sizeof(FeatureNode))) return false;
            size_t at = static_cast<size_t>(feature);
            Rewritten(at, 16);       // next, name
            Rewritten(at + 24, 8);   // first option
            if (!NoteString(Read64(base_, at + 8))) return false;
            WORD id = Read16(base_, at + 16);
            uint64_t option = Read64(base_, at + 24);
            // The list may be longer or shorter than the feature's count: lookups walk it.
            while (option != 0) {
                if (option < DESCRIPTION_HEADER_SIZE || option > end_ || end_ - option < sizeof(OptionNode)) return false;
                size_t o = static_cast<size_t>(option);
                DWORD kind = Read32(base_, o + 16);
                if (!Record(option, OptionExtent(id, kind))) return false;
                Rewritten(o, 16);  // next, name
                if (!NoteString(Read64(base_, o + 8))) return false;
                if (kind == OPTION_KIND_STRING) {
                    Rewritten(o + 20, 8);
                    if (!NoteString(Read64(base_, o + 20))) return false;
                }
                option = Read64(base_, o);
            }
            feature = Read64(base_, at);
        }
        return RecordsApart() && StringsSound();
    }

    // Bytes the block needs: the image, then the copies of the strings at odd offsets.
    size_t Capacity() const { return copyBytes_ ? AlignUp(size_, 8) + copyBytes_ : size_; }
    // Where the string at `offset` is read in the block.
    size_t StringAt(uint64_t offset) const { return strings_.at(offset).at; }
    // Copies the strings at odd offsets behind the image (of Capacity() bytes).
    void CopyStrings(BYTE* block) const {
        for (const auto& [offset, s] : strings_) {
            if (s.at == offset) continue;
            Write64(block, s.at - kCopyTag, offset);
            std::memcpy(block + s.at, block + offset, s.bytes);
        }
    }

private:
    struct Span {
        size_t start, end;
        bool operator<(const Span& other) const { return start < other.start; }
    };
    struct StringInfo {
        size_t bytes = 0;  // the terminating zero included
        size_t at = 0;     // where it is read in the block
    };

    bool Record(uint64_t offset, size_t size) {
        if (offset < DESCRIPTION_HEADER_SIZE || offset > end_ || end_ - offset < size) return false;
        size_t at = static_cast<size_t>(offset);
        records_.push_back({at, at + size});
        return seen_.insert(offset).second;
    }
    void Rewritten(size_t at, size_t size) { rewritten_.push_back({at, at + size}); }
    bool NoteString(uint64_t offset) {
        if (offset < DESCRIPTION_HEADER_SIZE || offset > end_ || end_ - offset < 2) return false;
        strings_.emplace(offset, StringInfo{});
        return true;
    }

    // Records that share bytes would be rewritten through each other by the relocation.
    bool RecordsApart() {
        std::sort(records_.begin(), records_.end());
        for (size_t i = 1; i < records_.size(); ++i)
            if (records_[i].start < records_[i - 1].end) return false;
        std::sort(rewritten_.begin(), rewritten_.end());
        return true;
    }

    bool Overlaps(const std::vector<Span>& sorted, Span span) const {
        auto next = std::lower_bound(sorted.begin(), sorted.end(), Span{span.end, span.end});
        if (next == sorted.begin()) return false;
        // Fields do not overlap each other, so only the last one starting before the end
        // can reach into the span.
        return std::prev(next)->end > span.start;
    }

    // Measures every string (each byte scanned once per parity: a string that starts
    // inside an earlier one of the same parity ends where that one ends), refuses strings
    // that run into the closing guard or over a rewritten field, and places the copies.
    bool StringsSound() {
        size_t terminator[2] = {0, 0};
        bool known[2] = {false, false};
        size_t copyAt = AlignUp(size_, 8);
        for (auto& [offset, s] : strings_) {
            size_t start = static_cast<size_t>(offset);
            int parity = static_cast<int>(start & 1);
            if (!known[parity] || terminator[parity] < start) {
                size_t at = start;
                while (at + 2 <= end_ && Read16(base_, at) != 0) at += 2;
                if (at + 2 > end_) return false;
                terminator[parity] = at;
                known[parity] = true;
            }
            s.bytes = terminator[parity] + 2 - start;
            if (Overlaps(rewritten_, {start, start + s.bytes})) return false;
            if (parity == 0) {
                s.at = start;
            } else {
                s.at = copyAt + kCopyTag;
                copyAt = AlignUp(s.at + s.bytes, 8);
            }
        }
        copyBytes_ = copyAt - AlignUp(size_, 8);
        return true;
    }

    const BYTE* base_;
    size_t size_;
    size_t end_;
    std::unordered_set<uint64_t> seen_;
    std::vector<Span> records_;
    std::vector<Span> rewritten_;
    std::map<uint64_t, StringInfo> strings_;
    size_t copyBytes_ = 0;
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

namespace {

// Turns the offsets of a checked image into pointers, each string's to where it is read.
void Relocate(BYTE* base, const ImageChecker& checker) {
    checker.CopyStrings(base);
    const uint64_t origin = reinterpret_cast<uintptr_t>(base);
    auto relocateString = [&](size_t field) { Write64(base, field, origin + checker.StringAt(Read64(base, field))); };
    uint64_t feature = Read64(base, 20);
    if (feature) Write64(base, 20, feature + origin);
    while (feature) {
        size_t at = static_cast<size_t>(feature);
        uint64_t option = Read64(base, at + 24);
        if (option) Write64(base, at + 24, option + origin);
        while (option) {
            size_t o = static_cast<size_t>(option);
            relocateString(o + 8);
            if (Read32(base, o + 16) == OPTION_KIND_STRING) relocateString(o + 20);
            option = Read64(base, o);
            if (option) Write64(base, o, option + origin);
        }
        relocateString(at + 8);
        feature = Read64(base, at);
        if (feature) Write64(base, at, feature + origin);
    }
}

}  // namespace

size_t DescriptionBlockSize(const void* image, size_t size) {
    if (!IsDescriptionImageValid(image, size)) return 0;
    ImageChecker checker(static_cast<const BYTE*>(image), size);
    return checker.Check() ? checker.Capacity() : 0;
}

BOOL RelocateDescription(void* image, size_t size, size_t capacity) {
    if (!IsDescriptionImageValid(image, size)) return FALSE;
    BYTE* base = static_cast<BYTE*>(image);
    ImageChecker checker(base, size);
    if (!checker.Check() || checker.Capacity() > capacity) return FALSE;
    Relocate(base, checker);
    return TRUE;
}

BOOL RelocateDescription(void* image, size_t size) { return RelocateDescription(image, size, size); }

BOOL UnrelocateDescription(PrinterDescription* description) {
    if (!description) return FALSE;
    BYTE* base = reinterpret_cast<BYTE*>(description);
    const uint64_t origin = reinterpret_cast<uintptr_t>(base);
    const size_t size = description->size;
    // A string read from a copy goes back to the offset the copy came from.
    auto unrelocateString = [&](BYTE* field) {
        uint64_t at = Read64(field, 0) - origin;
        Write64(field, 0, at >= size ? Read64(base, static_cast<size_t>(at) - kCopyTag) : at);
    };
    FeatureNode* feature = DescriptionPointer<FeatureNode>(description->firstFeature);
    if (feature) description->firstFeature -= origin;
    while (feature) {
        OptionNode* option = DescriptionPointer<OptionNode>(feature->firstOption);
        if (option) feature->firstOption -= origin;
        while (option) {
            OptionNode* next = DescriptionPointer<OptionNode>(option->next);
            unrelocateString(reinterpret_cast<BYTE*>(option) + 8);
            if (option->kind == OPTION_KIND_STRING) unrelocateString(reinterpret_cast<BYTE*>(option) + 20);
            if (next) option->next -= origin;
            option = next;
        }
        FeatureNode* next = DescriptionPointer<FeatureNode>(feature->next);
        unrelocateString(reinterpret_cast<BYTE*>(feature) + 8);
        if (next) feature->next -= origin;
        feature = next;
    }
    return TRUE;
}

PrinterDescription* LoadDescriptionImage(const void* bytes, size_t size) {
    // A description that is read but refused says so (ERROR_INVALID_DATA), so that whoever
    // loaded it can tell a damaged file from a missing one.
    size_t capacity = DescriptionBlockSize(bytes, size);
    if (capacity == 0) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    void* block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, capacity);
    if (!block) return nullptr;
    std::memcpy(block, bytes, size);
    auto* description = static_cast<PrinterDescription*>(block);
    if (!RelocateDescription(block, size, capacity) || !HasRequiredFeatures(description)) {
        GlobalFree(block);
        SetLastError(ERROR_INVALID_DATA);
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
    for (const OptionNode* o = GetFirstOption(description, FEATURE_PAPER); o; o = NextOption(o)) {
        const PaperOption* paper = AsPaper(o);
        if (paper->cutSlot != 0 && !GetSelectedCutOption(description, paper->cutSlot)) return FALSE;
        if (paper->layoutIndex >= 0 && !GetOptionAt(description, FEATURE_NUP_LAYOUT, paper->layoutIndex)) return FALSE;
    }
    return TRUE;
}
