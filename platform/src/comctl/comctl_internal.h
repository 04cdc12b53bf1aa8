// What the common controls share: their window procedures and how they tell their parent.
#pragma once

#include "win/commctrl.h"

namespace platform::comctl {

LRESULT CALLBACK TrackBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabControlProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ProgressBarProc(HWND, UINT, WPARAM, LPARAM);

// The point (client coordinates) of a track bar's thumb when it stands at `pos`; false for
// a window that is no track bar.
bool TrackBarPointOf(HWND bar, LONG pos, POINT& point);

// WM_NOTIFY to the control's parent with hdr filled in (window, id, code); the parent's answer.
LRESULT SendNotify(HWND control, NMHDR& hdr, UINT code);

// WM_HSCROLL or WM_VSCROLL to the control's parent: code in the low word, position in the high.
void SendScroll(HWND control, bool vertical, WORD code, INT position);

}  // namespace platform::comctl
