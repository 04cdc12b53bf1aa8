// The printer description file: loading (bounds, lists, strings, relocation), every lookup
// the driver libraries make, the default device mode and the page geometry of each paper,
// and the way back to file offsets.
#include <cstring>

#include "common/description.h"
#include "common/devmode_ops.h"
#include "fuzz_support.h"
#include "graphics_job/page_geometry.h"

namespace {

// Where the look-ups leave their results, so that none is left out.
volatile uintptr_t g_sink;

size_t WideLength(const WCHAR* text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

void WalkLookups(const PrinterDescription* d) {
    uintptr_t seen = 0;
    for (FeatureId id = 0; id <= 64; ++id) {
        seen += reinterpret_cast<uintptr_t>(FindFeatureNode(d, id));
        const WORD count = GetOptionCount(d, id);
        seen += GetSelectedIndex(d, id);
        seen += reinterpret_cast<uintptr_t>(GetSelectedOption(d, id));
        for (int i = -1; i <= int(count); ++i) {
            if (const OptionNode* option = GetOptionAt(d, id, i)) {
                seen += WideLength(OptionName(option)) + WideLength(OptionString(option));
            }
        }
        seen += WideLength(FeatureString(d, id));
    }
    for (FeatureId id = FEATURE_SCALING; id <= FEATURE_GRAYBALANCE_STEP; ++id) seen += FeatureDefault(d, id, 7);
    for (FeatureId id : {FEATURE_LAMINATE, FEATURE_COLOR_PROFILE, FEATURE_GAMMA, FEATURE_INTERPOLATION,
                         FEATURE_SCREEN_ORDER})
        seen += SelectedValue(d, id, OPT_CHOICE_VALUE, 1) + SelectedValue(d, id, OPT_CHOICE_LABEL, 1);
    if (const OptionNode* device = GetFirstOption(d, FEATURE_DEVICE))
        for (size_t at = 20; at <= 36; at += 2) seen += OptionU16(device, at);
    for (const OptionNode* o = GetFirstOption(d, FEATURE_SPLIT_SCREEN); o; o = NextOption(o))
        seen += OptionU16(o, 24) + OptionU16(o, 26);
    for (int slot = -1; slot <= 10; ++slot) {
        seen += GetCutOptionCount(d, slot);
        seen += reinterpret_cast<uintptr_t>(GetSelectedCutOption(d, slot));
        seen += reinterpret_cast<uintptr_t>(GetCutFirstOption(d, slot));
    }
    g_sink = seen;
}

// The default device mode and, for every paper in both orientations, the page geometry.
void UsePapers(const PrinterDescription* d) {
    DriverDevMode devmode;
    std::memset(&devmode, 0, sizeof devmode);
    if (!BuildDefaultDevMode(&devmode, u"RT-310 Series", d, nullptr)) return;
    int papers = 0;
    for (const OptionNode* o = GetFirstOption(d, FEATURE_PAPER); o && papers < 64; o = NextOption(o), ++papers) {
        const PaperOption* paper = AsPaper(o);
        if (FindPaperOption(d, paper->paperId) == nullptr) __builtin_trap();
        for (SHORT orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE}) {
            DriverDevMode dm = devmode;
            dm.dm.dmPaperSize = static_cast<SHORT>(paper->paperId);
            dm.dm.dmOrientation = orientation;
            ApplyPaperMetrics(&dm, &dm.priv.paper_id, d, TRUE);
            graphics_job::PageGeometry geometry;
            if (graphics_job::ComputePageGeometry(&dm, d, &geometry)) {
                RECT band;
                int bands = 0;
                for (int more = graphics_job::FirstBandRect(&geometry, &band, SIZE{geometry.pageWidth, 256});
                     more > 0 && bands < 64; more = graphics_job::NextBandRect(&geometry, &band, SIZE{geometry.pageWidth, 256}))
                    ++bands;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputCopy input(data, size);
    PrinterDescription* d = LoadDescriptionImage(input.data(), input.size());
    if (d == nullptr) return 0;
    WalkLookups(d);
    UsePapers(d);
    // Back to offsets: the block must be the file again, byte for byte.
    UnrelocateDescription(d);
    if (std::memcmp(d, input.data(), input.size()) != 0) __builtin_trap();
    FreeDescription(d);
    return 0;
}
