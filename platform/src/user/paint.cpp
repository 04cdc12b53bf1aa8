// Painting: each window's client surface, update regions, WM_PAINT and the system colours.
//
// A window's surface is a 24-bit bitmap of the platform's GDI the size of its client area,
// selected into a memory device context that GetDC and BeginPaint hand out. It is made on
// first use and let go when the window is resized or destroyed. The update region is kept
// as one rectangle (the union of what was invalidated).
#include <algorithm>
#include <array>
#include <mutex>

#include "user/user_internal.h"

namespace platform::user {
namespace {

// Number of system colour indices served; GetSysColorBrush makes one brush for each index from 0
// to 30, and FillRect reads brush values up to this number as colour indices plus one.
constexpr int kSysColors = 31;

// Fixed colours for the indices the controls draw with; any other index gets the same light grey,
// so GetSysColor never fails.
COLORREF SysColor(int index) {
    switch (index) {
        case COLOR_WINDOW: return RGB(255, 255, 255);
        case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
        case COLOR_BTNFACE: return RGB(240, 240, 240);
        case COLOR_BTNSHADOW: return RGB(160, 160, 160);
        case COLOR_GRAYTEXT: return RGB(109, 109, 109);
        case COLOR_BTNTEXT: return RGB(0, 0, 0);
        case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
        case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
        default: return RGB(192, 192, 192);
    }
}

// Resets the state a caller of GetDC or BeginPaint may rely on.
void ResetDc(HDC dc) {
    // Selections and colours left by an earlier painter would otherwise carry over, because every
    // GetDC and BeginPaint on a window returns the same memory DC.
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
}

// Returns the window's cached surface DC, or makes one whose bitmap is as wide as the client
// rect's right and as tall as its bottom. Returns null and keeps nothing if the DC or bitmap
// cannot be made.
HDC SurfaceOf(Window& window) {
    if (window.surfaceDc) return window.surfaceDc;
    RECT client = ClientRectOf(window);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    // A zero-sized client area still gets a 1x1 bitmap, because a bitmap cannot have no pixels.
    HBITMAP bitmap = CreateBitmap(std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1), 1, 24, nullptr);
    if (!bitmap) {
        DeleteDC(dc);
        return nullptr;
    }
    // The DC's original bitmap is kept so that ReleaseSurface can select it back before the DC and
    // bitmap are deleted.
    window.surfaceOld = SelectObject(dc, bitmap);
    window.surfaceDc = dc;
    window.surface = bitmap;
    return dc;
}

// Merges rect, clipped to the client area, into the single update rectangle; a null rect means the
// whole client area. A rect entirely outside the client area changes nothing, not even the erase
// flag. Example: an invalid area of {0,0,10,10} plus {20,0,30,5} becomes {0,0,30,10}.
void AddInvalid(Window& window, const RECT* rect, bool erase) {
    RECT client = ClientRectOf(window);
    RECT area = client;
    if (rect && !IntersectRect(&area, rect, &client)) return;
    if (window.dirty) UnionRect(&window.invalid, &window.invalid, &area);
    else window.invalid = area;
    window.dirty = true;
    // Once an erase is asked for it stays pending until BeginPaint, ValidateRect or GetUpdateRect
    // clears it.
    window.eraseBackground = window.eraseBackground || erase;
}

// Paints hwnd, then each child subtree depth-first. The child list is copied because a paint
// handler can create or destroy children while it is being walked.
void UpdateTree(HWND hwnd, bool children) {
    UpdateWindow(hwnd);
    if (!children) return;
    if (auto window = Find(hwnd))
        for (HWND child : std::vector<HWND>(window->children)) UpdateTree(child, true);
}

}  // namespace

// Deletes the surface. The next GetDC or BeginPaint makes a new one at the current client size,
// and the use count restarts at zero because any DC handed out earlier is no longer valid.
void ReleaseSurface(Window& window) {
    if (!window.surfaceDc) return;
    SelectObject(window.surfaceDc, window.surfaceOld);
    DeleteDC(window.surfaceDc);
    DeleteObject(window.surface);
    window.surfaceDc = nullptr;
    window.surface = nullptr;
    window.surfaceOld = nullptr;
    window.dcUses = 0;
}

HDC SurfaceDcOf(HWND hwnd) {
    auto window = Find(hwnd);
    return window ? SurfaceOf(*window) : nullptr;
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

HDC WINAPI GetDC(HWND hwnd) {
    auto window = Lookup(hwnd);
    if (!window) return nullptr;
    HDC dc = SurfaceOf(*window);
    if (!dc) return nullptr;
    ResetDc(dc);
    window->dcUses++;
    return dc;
}

INT WINAPI ReleaseDC(HWND hwnd, HDC hdc) {
    auto window = Find(hwnd);
    // Only a DC this window handed out, and only while uses are outstanding, can be released;
    // anything else returns 0 and changes no count.
    if (!window || !hdc || window->surfaceDc != hdc || window->dcUses == 0) return 0;
    window->dcUses--;
    return 1;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    auto window = Lookup(hwnd);
    if (!window) return nullptr;
    if (!paint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *paint = PAINTSTRUCT{};
    HDC dc = SurfaceOf(*window);
    if (!dc) return nullptr;
    // The paint area is read and the update state is cleared before any message is sent, so
    // invalidations a handler makes during the erase start a new update.
    RECT area = window->dirty ? window->invalid : RECT{0, 0, 0, 0};
    bool erase = window->eraseBackground;
    window->dirty = false;
    window->eraseBackground = false;
    window->invalid = RECT{0, 0, 0, 0};
    ResetDc(dc);
    window->dcUses++;
    paint->hdc = dc;
    paint->rcPaint = area;
    // fErase is TRUE when the background still needs erasing. That is the case when no erase was
    // pending or when the WM_ERASEBKGND handler returned 0.
    paint->fErase = TRUE;
    if (erase) paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    // The erase handler may have destroyed the window, and then there is nothing left to paint.
    if (!Find(hwnd)) return nullptr;
    // Reset again so the paint handler starts from the same state even if the erase handler
    // changed the DC.
    ResetDc(dc);
    return dc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    auto window = Find(hwnd);
    if (!window || !paint) return TRUE;
    // The use count only drops for the DC this window gave out; EndPaint reports success even for
    // an unknown window.
    if (window->dcUses > 0 && paint->hdc == window->surfaceDc) window->dcUses--;
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        // A null hwnd invalidates the whole client area of every top-level window and leaves child
        // windows alone.
        for (auto& window : AllWindows())
            if (!(window->style & WS_CHILD)) AddInvalid(*window, nullptr, erase);
        return TRUE;
    }
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    AddInvalid(*window, rect, erase);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    // A null rect validates everything. The stored rectangle is kept, but it is unused while dirty
    // is false.
    if (!rect) {
        window->dirty = false;
        window->eraseBackground = false;
        return TRUE;
    }
    RECT rest;
    // If subtracting rect leaves a nonempty rectangle, that becomes the update area. Otherwise the
    // window is clean only when rect covers the whole update area.
    if (window->dirty && SubtractRect(&rest, &window->invalid, rect)) window->invalid = rest;
    else if (window->dirty) {
        RECT overlap;
        if (IntersectRect(&overlap, &window->invalid, rect) && EqualRect(&overlap, &window->invalid))
            window->dirty = false;
    }
    return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    if (rect) *rect = window->dirty ? window->invalid : RECT{0, 0, 0, 0};
    // With erase set, a pending erase is done now through a GetDC surface. The flag stays set if
    // the handler returns 0, so BeginPaint will report it again.
    if (window->dirty && erase && window->eraseBackground) {
        HDC dc = GetDC(hwnd);
        window->eraseBackground = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
        ReleaseDC(hwnd, dc);
    }
    return window->dirty ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    // WM_PAINT is sent straight to the window procedure, and only when there is something to paint
    // and the window is visible.
    if (window->dirty && IsWindowVisible(hwnd)) SendMessageW(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

// The region argument is ignored, and only RDW_INVALIDATE, RDW_ERASE, RDW_ALLCHILDREN and
// RDW_UPDATENOW change anything.
BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
    auto window = Lookup(hwnd);
    if (!window) return FALSE;
    if (flags & RDW_INVALIDATE) {
        AddInvalid(*window, rect, (flags & RDW_ERASE) != 0);
        if (flags & RDW_ALLCHILDREN) {
            // Descendants are walked with an explicit stack, and each gets its whole client area
            // invalidated whatever rect says. Handles whose windows have gone are skipped.
            std::vector<HWND> stack(window->children.begin(), window->children.end());
            while (!stack.empty()) {
                auto child = Find(stack.back());
                stack.pop_back();
                if (!child) continue;
                AddInvalid(*child, nullptr, (flags & RDW_ERASE) != 0);
                stack.insert(stack.end(), child->children.begin(), child->children.end());
            }
        }
    }
    if (flags & RDW_UPDATENOW) UpdateTree(hwnd, (flags & RDW_ALLCHILDREN) != 0);
    return TRUE;
}

INT WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!hdc || !rect || !brush) return 0;
    // Values from 1 to kSysColors are taken as a colour index plus one, so (HBRUSH)(COLOR_BTNFACE
    // + 1) paints with the button-face brush.
    if (reinterpret_cast<uintptr_t>(brush) <= kSysColors)
        brush = GetSysColorBrush(static_cast<INT>(reinterpret_cast<uintptr_t>(brush)) - 1);
    HGDIOBJ old = SelectObject(hdc, brush);
    if (!old) return 0;
    // PATCOPY paints the selected brush over the rectangle; an empty or inverted rect gives a zero
    // or negative size.
    BOOL ok = PatBlt(hdc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
    SelectObject(hdc, old);
    return ok ? 1 : 0;
}

INT WINAPI FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    // Inverted or empty rectangles draw nothing and return 0.
    if (!hdc || !rect || !brush || rect->right <= rect->left || rect->bottom <= rect->top) return 0;
    HGDIOBJ old = SelectObject(hdc, brush);
    if (!old) return 0;
    LONG w = rect->right - rect->left, h = rect->bottom - rect->top;
    // Four strips one pixel thick. For {0,0,10,5} they are the rows y=0 and y=4 and the columns
    // x=0 and x=9, all drawn with the given brush.
    PatBlt(hdc, rect->left, rect->top, w, 1, PATCOPY);
    PatBlt(hdc, rect->left, rect->bottom - 1, w, 1, PATCOPY);
    PatBlt(hdc, rect->left, rect->top, 1, h, PATCOPY);
    PatBlt(hdc, rect->right - 1, rect->top, 1, h, PATCOPY);
    SelectObject(hdc, old);
    return 1;
}

DWORD WINAPI GetSysColor(INT index) { return SysColor(index); }

HBRUSH WINAPI GetSysColorBrush(INT index) {
    // One brush per colour for the life of the process, as the system's own.
    static std::array<HBRUSH, kSysColors> brushes = [] {
        std::array<HBRUSH, kSysColors> all{};
        for (int i = 0; i < kSysColors; ++i) all[static_cast<size_t>(i)] = CreateSolidBrush(SysColor(i));
        return all;
    }();
    // Indices outside 0 to 30 return null rather than a brush.
    if (index < 0 || index >= kSysColors) return nullptr;
    return brushes[static_cast<size_t>(index)];
}

}  // extern "C"
