// Pages of earlier jobs waiting in the printer's job information for a split-screen sheet,
// as the pages that show the split-screen choices see them.
#pragma once

#include "ui_context.h"
#include "windows.h"

namespace ui {

// Reads the printer's job information into the context's record. While pages wait, the
// waiting accumulation's split settings go into the working device mode, and the
// process-wide pending flag and waiting count (SplitPagesPending, SplitPagesWaiting) say so;
// a file that is missing, short, or whose record is not one the driver wrote leaves nothing
// pending. Answers whether pages are pending.
// The pages show the waiting sheet's split settings while it waits, but they are not the
// user's: the caller's own values, as they were when the sheet's were first shown, are kept,
// and put back when the sheet no longer waits.
BOOL RefreshSplitState(UiContext* context);

// Shows a waiting sheet's split settings in the working device mode, keeping the caller's own
// values; puts the own values back once nothing waits. Answers whether pages are pending, with
// their count in `waiting`. Leaves the process-wide pending flag alone.
BOOL TakeWaitingSplit(UiContext* context, DWORD* waiting);

// The working device mode as the caller gets it back: while the waiting sheet's split settings
// are shown, with the caller's own split settings in their place, since only what the user
// changed is the caller's (the job that joins the sheet takes the sheet's anyway).
void DevModeForCaller(const UiContext* context, DriverDevMode* out);

// Makes a device mode the user loaded (read over DevModeForCaller's) the working one. While the
// waiting sheet's split settings are shown, the loaded split settings become the caller's own
// and the pages go on showing the sheet's.
void TakeLoadedDevMode(UiContext* context, const DriverDevMode& loaded);

// TRUE for a record the driver can have written: its device mode is the driver's and no
// more pages are placed than spooled.
BOOL IsJobInfoSound(const JobInfo& info);

}  // namespace ui
