// The split-screen accumulation waiting in the printer's job information.
#include "split_state.h"

#include "common/job_info.h"
#include "main_page.h"

namespace ui {

// The size and signature checks require the driver's device mode layout, and pages_placed <=
// pages_spooled keeps the subtraction in TakeWaitingSplit from wrapping.
BOOL IsJobInfoSound(const JobInfo& info) {
    const DEVMODEW& dm = info.devmode.dm;
    return dm.dmSize == DEVMODE_PUBLIC_SIZE && dm.dmDriverExtra == DEVMODE_PRIVATE_SIZE &&
           info.devmode.priv.signature == PRIVATE_DEVMODE_SIGNATURE && info.pages_placed <= info.pages_spooled &&
           info.tiles_per_sheet <= JOBINFO_MAX_TILES;
}

namespace {

// SplitOf and PutSplit move the same five fields; a split field added to one must be added to the
// other, or it is neither kept nor put back.
SplitSettings SplitOf(const DevModePrivate& p) {
    return {p.main_splitscreen, p.split_gap, p.main_screenorder, p.main_interpolation, p.use_margins};
}

void PutSplit(DevModePrivate& p, const SplitSettings& s) {
    p.main_splitscreen = s.count;
    p.split_gap = s.gap;
    p.main_screenorder = s.order;
    p.main_interpolation = s.interpolation;
    p.use_margins = s.margins;
}

}  // namespace

BOOL TakeWaitingSplit(UiContext* context, DWORD* waiting) {
    *waiting = 0;
    if (ReadJobInfo(&context->jobInfo, nullptr, context->printer) && IsJobInfoSound(context->jobInfo))
        *waiting = context->jobInfo.pages_spooled - context->jobInfo.pages_placed;
    // Nothing waits when the record cannot be read, when it is unsound, or when every spooled page
    // is placed; the own values go back only if the sheet's were shown.
    if (*waiting == 0) {
        if (context->waitingSplitShown) PutSplit(context->devMode.priv, context->ownSplit);
        context->waitingSplitShown = FALSE;
        return FALSE;
    }
    // While the sheet's are shown the pages lock them: what the device mode holds then is the
    // sheet's (or a locked control's read-back), never the user's choice.
    if (!context->waitingSplitShown) context->ownSplit = SplitOf(context->devMode.priv);
    RestoreSplitState(&context->jobInfo, &context->devMode);
    context->waitingSplitShown = TRUE;
    return TRUE;
}

BOOL RefreshSplitState(UiContext* context) {
    DWORD waiting = 0;
    const BOOL pending = TakeWaitingSplit(context, &waiting);
    SetSplitState(pending, waiting);
    return pending;
}

void DevModeForCaller(const UiContext* context, DriverDevMode* out) {
    *out = context->devMode;
    if (context->waitingSplitShown) PutSplit(out->priv, context->ownSplit);
}

void TakeLoadedDevMode(UiContext* context, const DriverDevMode& loaded) {
    context->devMode = loaded;
    if (!context->waitingSplitShown) return;
    context->ownSplit = SplitOf(loaded.priv);
    // The loaded split settings were just kept as the own ones, so the sheet's are put over them
    // again.
    RestoreSplitState(&context->jobInfo, &context->devMode);
}

}  // namespace ui
