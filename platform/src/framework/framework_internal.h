// What the framework's files share: the table of windows bound to objects, and the object
// a window being created is bound to.
#pragma once

#include "afx/afxwin.h"

namespace afx_internal {

void Bind(HWND hwnd, CWnd* wnd);
void Unbind(HWND hwnd);
// The object that the next window created on this thread binds to (taken at its first message).
void SetCreating(CWnd* wnd);
CWnd* TakeCreating();

}  // namespace afx_internal
