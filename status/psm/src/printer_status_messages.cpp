// What a status manager handle tells the message dialogs: the texts of the status codes,
// their retry and display rules, and where the message windows go on the screen.
#include <algorithm>

#include "afx/afxwin.h"
#include "printer_status.h"
#include "status_codes.h"

namespace psm {
namespace {

bool IsSmallWindowPlacement(LONG mode) { return mode == 1 || mode == 3; }

void MoveControl(HWND dialog, UINT id, const SmallWindowLayout::Rect& r) {
    HWND control = GetDlgItem(dialog, static_cast<INT>(id));
    if (control) MoveWindow(control, r.x, r.y, r.width, r.height, TRUE);
}

}  // namespace

BOOL CPrinterStatus::IsShowSmallWindow() const { return ModeShowsSmallWindow(settings_.mode); }

LPCWSTR CPrinterStatus::GetErrorMessage(DWORD code) {
    messageText_.clear();
    UINT id = MessageTextId(code, block_.Flags(), ModeShowsSmallWindow(settings_.mode));
    // The texts live in the resource library only; without it they stay empty.
    CString text;
    if (id && resourceLibrary_ && text.LoadString(resourceLibrary_, id)) messageText_ = text.str();
    return messageText_.c_str();
}

BOOL CPrinterStatus::CanRetryPrinting(DWORD code) const { return CanRetry(code, block_.Flags(), moduleName_.c_str()); }

BOOL CPrinterStatus::CanDisplayErrorMsg(DWORD code) const { return CanDisplay(code, settings_); }

void CPrinterStatus::SetMessagePosition(HWND dialog, UINT textId, UINT button1Id, UINT button2Id) {
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) GetWindowRect(GetDesktopWindow(), &work);
    // A small window is laid out only by a layout with a size: without one (a driver that
    // gives none) the dialog keeps its own rectangle and controls and is placed as the large
    // window would be, so that it never shrinks to an invisible window nobody can answer.
    const bool small = IsSmallWindowPlacement(settings_.mode) && layout_.window.width > 0 && layout_.window.height > 0;
    LONG width = 0, height = 0;
    if (small) {
        width = layout_.window.width;
        height = layout_.window.height;
    } else {
        RECT r{};
        GetWindowRect(dialog, &r);
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
    LONG x = 0, y = 0;
    const LONG mode = settings_.mode;
    if (mode == 1 && small) {
        x = layout_.window.x;
        y = layout_.window.y;
    } else if (mode == 2 || mode == 3) {
        x = settings_.x < work.left ? work.left : std::min(settings_.x, work.right - width);
        y = settings_.y < work.top ? work.top : std::min(settings_.y, work.bottom - height);
    } else {  // 0, 1 without a layout, and anything unknown: centred
        x = work.left + (work.right - work.left - width) / 2;
        y = work.top + (work.bottom - work.top - height) / 2;
    }
    SetWindowPos(dialog, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
    if (!small) return;
    MoveWindow(dialog, x, y, width, height, TRUE);
    MoveControl(dialog, textId, layout_.text);
    if (GetDlgItem(dialog, static_cast<INT>(button2Id))) {
        MoveControl(dialog, button1Id, layout_.firstOfTwo);
        MoveControl(dialog, button2Id, layout_.secondOfTwo);
    } else {
        MoveControl(dialog, button1Id, layout_.singleButton);
    }
}

}  // namespace psm
