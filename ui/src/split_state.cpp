// The split-screen accumulation waiting in the printer's job information.
#include "split_state.h"

#include "common/job_info.h"
#include "main_page.h"

namespace ui {

BOOL IsJobInfoSound(const JobInfo& info) {
    const DEVMODEW& dm = info.devmode.dm;
    return dm.dmSize == DEVMODE_PUBLIC_SIZE && dm.dmDriverExtra == DEVMODE_PRIVATE_SIZE &&
           info.devmode.priv.signature == PRIVATE_DEVMODE_SIGNATURE && info.pages_placed <= info.pages_spooled &&
           info.tiles_per_sheet <= JOBINFO_MAX_TILES;
}

BOOL RefreshSplitState(UiContext* context) {
    BOOL pending = FALSE;
    DWORD waiting = 0;
    if (ReadJobInfo(&context->jobInfo, nullptr, context->printer) && IsJobInfoSound(context->jobInfo)) {
        waiting = context->jobInfo.pages_spooled - context->jobInfo.pages_placed;
        pending = waiting != 0;
        RestoreSplitState(&context->jobInfo, &context->devMode);
    }
    SetSplitState(pending, waiting);
    return pending;
}

}  // namespace ui
