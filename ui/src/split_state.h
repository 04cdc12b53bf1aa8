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
BOOL RefreshSplitState(UiContext* context);

// TRUE for a record the driver can have written: its device mode is the driver's and no
// more pages are placed than spooled.
BOOL IsJobInfoSound(const JobInfo& info);

}  // namespace ui
