// PropertySheetW: a modal sheet of pages under a tab control, with OK, Cancel and Apply.
//
// Pages are made lazily: a page's window exists once the sheet has shown it. Showing a page
// asks it with PSN_SETACTIVE (0 accepts, -1 passes on to the next page in the direction of
// the move, a template number jumps to that page); leaving it asks PSN_KILLACTIVE (a
// non-zero answer keeps it). OK and Apply first ask the current page to be left, then send
// PSN_APPLY to every page that has a window, in order, stopping at the first page that
// answers PSNRET_INVALID (which is shown) or PSNRET_INVALID_NOCHANGEPAGE. Cancel asks the
// current page PSN_QUERYCANCEL, then sends PSN_RESET to every page that has a window. A
// page whose window cannot be made leaves the sheet. When the sheet ends, its window and the
// pages' windows are destroyed first (in page order), then every page (release callbacks).
#include <algorithm>
#include <cstring>

#include "comctl/property_sheet_internal.h"
#include "platform/property_sheet.h"
#include "user/dialog_internal.h"

namespace platform::comctl {
namespace {

using platform::user::DialogItem;
using platform::user::DialogTemplate;

// The sheet's frame, in dialog units: the tab control's margin, the height of its row of
// tabs, and the buttons below it.
constexpr SHORT kSheetMargin = 4;
constexpr SHORT kTabRow = 14;
constexpr SHORT kButtonWidth = 50;
constexpr SHORT kButtonHeight = 14;
constexpr SHORT kSmallestPageWidth = 100;
constexpr SHORT kSmallestPageHeight = 50;
constexpr DWORD kLargestHeader = 4096;

struct SheetPage {
    HPROPSHEETPAGE handle = nullptr;
    HWND window = nullptr;
    WORD templateId = 0;
    std::u16string title;
};

struct Sheet {
    PROPSHEETHEADERW header{};
    std::vector<SheetPage> pages;
    std::vector<HPROPSHEETPAGE> dropped;  // pages whose window could not be made
    INT current = -1;
    HWND hwnd = nullptr;
    HWND tab = nullptr;
    POINT pageOrigin{};
    std::vector<HWND> changed;
    bool saved = false;
    INT_PTR restart = 0;
    bool ending = false;
};

Sheet* SheetOf(HWND hwnd) { return reinterpret_cast<Sheet*>(GetWindowLongPtrW(hwnd, DWLP_USER)); }

INT IndexOfWindow(const Sheet& s, HWND window) {
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (window && s.pages[i].window == window) return static_cast<INT>(i);
    return -1;
}

INT IndexOfHandle(const Sheet& s, HPROPSHEETPAGE handle) {
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (handle && s.pages[i].handle == handle) return static_cast<INT>(i);
    return -1;
}

INT IndexOfTemplate(const Sheet& s, LONG_PTR id) {
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (id > 0 && s.pages[i].templateId == id) return static_cast<INT>(i);
    return -1;
}

HWND CurrentWindow(const Sheet& s) {
    return s.current >= 0 && s.current < static_cast<INT>(s.pages.size()) ? s.pages[s.current].window : nullptr;
}

LRESULT Notify(const Sheet& s, HWND page, UINT code, LPARAM lParam = 0) {
    PSHNOTIFY n{};
    n.hdr.hwndFrom = s.hwnd;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lParam;
    return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

std::u16string TextOf(HINSTANCE instance, LPCWSTR text) {
    if (!text) return {};
    if (!IS_INTRESOURCE(text)) return text;
    WCHAR buffer[256];
    INT n = LoadStringW(instance, static_cast<UINT>(reinterpret_cast<uintptr_t>(text)), buffer, 256);
    return std::u16string(buffer, static_cast<size_t>(std::max(n, 0)));
}

void SetCaption(Sheet& s, DWORD style, LPCWSTR text) {
    std::u16string caption = TextOf(s.header.hInstance, text);
    if (style & PSH_PROPTITLE) caption = caption.empty() ? u"Properties" : caption + u" Properties";
    SetWindowTextW(s.hwnd, caption.c_str());
}

void SetApplyEnabled(Sheet& s, bool enabled) {
    if (HWND apply = GetDlgItem(s.hwnd, IDC_PROPSHEET_APPLY)) EnableWindow(apply, enabled ? TRUE : FALSE);
}

// Makes the page's window when it has none; a page whose window cannot be made leaves the
// sheet (its tab too) and false is answered.
bool EnsureWindow(Sheet& s, INT index) {
    SheetPage& page = s.pages[static_cast<size_t>(index)];
    if (page.window) return true;
    PropertySheetPage* description = PageOf(page.handle);
    HWND window = description ? CreatePageWindow(*description, s.hwnd) : nullptr;
    if (!IsWindow(s.hwnd)) return false;
    if (window && IsWindow(window)) {
        s.pages[static_cast<size_t>(index)].window = window;
        // Above the tab control, whose face would otherwise cover it.
        SetWindowPos(window, HWND_TOP, s.pageOrigin.x, s.pageOrigin.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        return true;
    }
    s.dropped.push_back(page.handle);
    s.pages.erase(s.pages.begin() + index);
    SendMessageW(s.tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    if (index < s.current) --s.current;
    if (s.current >= 0) SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.current), 0);
    return false;
}

// Shows the page at `index`, asking it first; `direction` says where to go on when a page
// passes (-1 backwards, else forwards). False when no page took the place of the current.
bool ShowPage(Sheet& s, INT index, INT direction) {
    INT step = direction < 0 ? -1 : 1;
    for (size_t tries = 0; tries <= 2 * s.pages.size() + 1; ++tries) {
        if (index < 0 || index >= static_cast<INT>(s.pages.size())) return false;
        if (!EnsureWindow(s, index)) {
            if (!IsWindow(s.hwnd)) return false;
            if (step < 0) --index;
            continue;
        }
        HWND window = s.pages[static_cast<size_t>(index)].window;
        LRESULT answer = Notify(s, window, PSN_SETACTIVE);
        if (!IsWindow(s.hwnd) || !IsWindow(window)) return false;
        if (answer == 0) {
            HWND old = CurrentWindow(s);
            s.current = index;
            SendMessageW(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
            ShowWindow(window, SW_SHOW);
            if (old && old != window) {
                // Input must not go on to a control that no longer shows.
                if (HWND focus = GetFocus(); focus && (focus == old || IsChild(old, focus))) SetFocus(window);
                ShowWindow(old, SW_HIDE);
            }
            return true;
        }
        INT next = answer == -1 ? index + step : IndexOfTemplate(s, answer);
        if (next == index || next < 0) return false;
        index = next;
    }
    return false;
}

// Asks the current page whether it may be left.
bool LeavePage(Sheet& s) {
    HWND window = CurrentWindow(s);
    return !window || Notify(s, window, PSN_KILLACTIVE) == 0;
}

bool SelectPage(Sheet& s, INT index) {
    if (index < 0 || index >= static_cast<INT>(s.pages.size())) return false;
    if (index == s.current) return true;
    if (!LeavePage(s)) return false;
    return ShowPage(s, index, index < s.current ? -1 : 1);
}

// The Apply step of OK and Apply; true when every page with a window took it.
bool ApplyPages(Sheet& s, bool closing) {
    if (!LeavePage(s)) return false;
    for (size_t i = 0; i < s.pages.size(); ++i) {
        HWND window = s.pages[i].window;
        if (!window) continue;
        LRESULT answer = Notify(s, window, PSN_APPLY, closing ? TRUE : FALSE);
        if (!IsWindow(s.hwnd)) return false;
        if (answer == PSNRET_INVALID) {
            if (static_cast<INT>(i) != s.current) ShowPage(s, static_cast<INT>(i), 1);
            return false;
        }
        if (answer == PSNRET_INVALID_NOCHANGEPAGE) return false;
    }
    s.saved = true;
    s.changed.clear();
    SetApplyEnabled(s, false);
    return true;
}

INT_PTR SavedResult(const Sheet& s) { return s.restart ? s.restart : 1; }

void End(Sheet& s, INT_PTR result) {
    s.ending = true;
    EndDialog(s.hwnd, result);
    // The pages' windows go now, in page order, whatever their places in the z-order.
    for (SheetPage& page : s.pages) {
        HWND window = page.window;
        page.window = nullptr;
        if (window && IsWindow(window)) DestroyWindow(window);
    }
}

void Ok(Sheet& s) {
    if (ApplyPages(s, true)) End(s, SavedResult(s));
}

void Cancel(Sheet& s, bool closeBox) {
    if (HWND window = CurrentWindow(s); window && Notify(s, window, PSN_QUERYCANCEL) != 0) return;
    if (!IsWindow(s.hwnd)) return;
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (HWND window = s.pages[i].window) Notify(s, window, PSN_RESET, closeBox ? TRUE : FALSE);
    if (IsWindow(s.hwnd)) End(s, s.saved ? SavedResult(s) : 0);
}

// A click on one of the sheet's buttons (or PSM_PRESSBUTTON); disabled buttons do nothing.
void Press(Sheet& s, INT id) {
    HWND button = GetDlgItem(s.hwnd, id);
    if (!button || !IsWindowEnabled(button) || s.ending) return;
    if (id == IDOK) Ok(s);
    else if (id == IDCANCEL) Cancel(s, false);
    else if (id == IDC_PROPSHEET_APPLY) ApplyPages(s, false);
}

// The template has room for one row of tabs; each further row the titles wrap into makes
// the sheet and its tab control taller, the pages and the buttons lower.
void MakeRoomForTabRows(Sheet& s) {
    const auto rows = static_cast<LONG>(SendMessageW(s.tab, TCM_GETROWCOUNT, 0, 0));
    RECT tab{};
    if (rows <= 1 || !SendMessageW(s.tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab))) return;
    const LONG extra = (rows - 1) * (tab.bottom - tab.top);
    auto grow = [&](HWND window, bool move) {
        RECT r{};
        GetWindowRect(window, &r);
        POINT at{r.left, r.top};
        if (window != s.hwnd) ScreenToClient(s.hwnd, &at);
        if (move) SetWindowPos(window, nullptr, at.x, at.y + extra, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        else SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + extra,
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    grow(s.hwnd, false);
    grow(s.tab, false);
    for (INT id : {IDOK, IDCANCEL, IDC_PROPSHEET_APPLY})
        if (HWND button = GetDlgItem(s.hwnd, id)) grow(button, true);
    s.pageOrigin.y += extra;
}

void Initialise(Sheet& s, HWND hwnd) {
    s.hwnd = hwnd;
    s.tab = GetDlgItem(hwnd, IDC_PROPSHEET_TAB);
    SetCaption(s, s.header.dwFlags, s.header.pszCaption);
    for (size_t i = 0; i < s.pages.size(); ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = s.pages[i].title.data();
        SendMessageW(s.tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    RECT origin{kSheetMargin * 2, kSheetMargin + kTabRow, 0, 0};
    MapDialogRect(hwnd, &origin);
    s.pageOrigin = POINT{origin.left, origin.top};
    MakeRoomForTabRows(s);
    SetApplyEnabled(s, false);
    if ((s.header.dwFlags & PSH_USECALLBACK) && s.header.pfnCallback)
        s.header.pfnCallback(hwnd, PSCB_INITIALIZED, 0);
    INT start = static_cast<INT>(s.header.nStartPage);
    if (s.header.dwFlags & PSH_USEPSTARTPAGE) {
        std::u16string wanted = TextOf(s.header.hInstance, s.header.pStartPage);
        auto it = std::find_if(s.pages.begin(), s.pages.end(), [&](const SheetPage& p) { return p.title == wanted; });
        start = it == s.pages.end() ? 0 : static_cast<INT>(it - s.pages.begin());
    }
    if (start < 0 || start >= static_cast<INT>(s.pages.size())) start = 0;
    // A start page that cannot be shown gives way to the first page that can.
    if (ShowPage(s, start, 1) || !IsWindow(hwnd) || CurrentWindow(s)) return;
    if (ShowPage(s, 0, 1) || !IsWindow(hwnd) || CurrentWindow(s)) return;
    End(s, -1);
}

// Messages to the sheet; false for those it leaves to the dialog manager.
bool SheetMessage(Sheet& s, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& answer) {
    answer = 0;
    switch (message) {
        case PSM_SETCURSEL: {
            auto handle = reinterpret_cast<HPROPSHEETPAGE>(lParam);
            answer = SelectPage(s, handle ? IndexOfHandle(s, handle) : static_cast<INT>(wParam));
            return true;
        }
        case PSM_SETCURSELID: answer = SelectPage(s, IndexOfTemplate(s, lParam)); return true;
        case PSM_CHANGED: {
            auto page = reinterpret_cast<HWND>(wParam);
            if (IndexOfWindow(s, page) < 0) return true;
            if (std::find(s.changed.begin(), s.changed.end(), page) == s.changed.end()) s.changed.push_back(page);
            SetApplyEnabled(s, true);
            return true;
        }
        case PSM_UNCHANGED: {
            auto page = reinterpret_cast<HWND>(wParam);
            s.changed.erase(std::remove(s.changed.begin(), s.changed.end(), page), s.changed.end());
            if (s.changed.empty()) SetApplyEnabled(s, false);
            return true;
        }
        case PSM_QUERYSIBLINGS:
            for (size_t i = 0; i < s.pages.size() && !answer; ++i)
                if (HWND window = s.pages[i].window) answer = SendMessageW(window, PSM_QUERYSIBLINGS, wParam, lParam);
            return true;
        case PSM_GETCURRENTPAGEHWND: answer = reinterpret_cast<LRESULT>(s.ending ? nullptr : CurrentWindow(s)); return true;
        case PSM_GETTABCONTROL: answer = reinterpret_cast<LRESULT>(s.tab); return true;
        case PSM_PRESSBUTTON:
            if (wParam == PSBTN_OK) Press(s, IDOK);
            else if (wParam == PSBTN_CANCEL) Press(s, IDCANCEL);
            else if (wParam == PSBTN_APPLYNOW) Press(s, IDC_PROPSHEET_APPLY);
            return true;
        case PSM_APPLY: answer = ApplyPages(s, false); return true;
        case PSM_SETTITLEW: SetCaption(s, static_cast<DWORD>(wParam), reinterpret_cast<LPCWSTR>(lParam)); return true;
        case PSM_RESTARTWINDOWS: s.restart |= ID_PSRESTARTWINDOWS; return true;
        case PSM_REBOOTSYSTEM: s.restart |= ID_PSREBOOTSYSTEM; return true;
        case PSM_CANCELTOCLOSE:
            if (HWND cancel = GetDlgItem(s.hwnd, IDCANCEL)) EnableWindow(cancel, FALSE);
            SetDlgItemTextW(s.hwnd, IDOK, u"Close");
            return true;
        case PSM_HWNDTOINDEX: answer = IndexOfWindow(s, reinterpret_cast<HWND>(wParam)); return true;
        case PSM_PAGETOINDEX: answer = IndexOfHandle(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)); return true;
        case PSM_IDTOINDEX: answer = IndexOfTemplate(s, lParam); return true;
        case PSM_INDEXTOHWND:
        case PSM_INDEXTOPAGE:
        case PSM_INDEXTOID: {
            if (wParam >= s.pages.size()) return true;
            const SheetPage& page = s.pages[wParam];
            answer = message == PSM_INDEXTOHWND   ? reinterpret_cast<LRESULT>(page.window)
                     : message == PSM_INDEXTOPAGE ? reinterpret_cast<LRESULT>(page.handle)
                                                  : static_cast<LRESULT>(page.templateId);
            return true;
        }
        default: return false;
    }
}

INT_PTR CALLBACK SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* s = reinterpret_cast<Sheet*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        Initialise(*s, hwnd);
        return FALSE;
    }
    Sheet* s = SheetOf(hwnd);
    if (!s) return FALSE;
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            Press(*s, LOWORD(wParam));
            return TRUE;
        case WM_CLOSE:
            if (!s->ending) Cancel(*s, true);
            return TRUE;

        case WM_NOTIFY: {
            auto* hdr = reinterpret_cast<NMHDR*>(lParam);
            if (!hdr || hdr->hwndFrom != s->tab) return FALSE;
            if (hdr->code == TCN_SELCHANGING) {
                SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, LeavePage(*s) ? FALSE : TRUE);
                return TRUE;
            }
            if (hdr->code == TCN_SELCHANGE) {
                auto index = static_cast<INT>(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0));
                if (!ShowPage(*s, index, index < s->current ? -1 : 1) && IsWindow(hwnd) && s->current >= 0)
                    SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->current), 0);
                return TRUE;
            }
            return FALSE;
        }
        default: {
            LRESULT answer = 0;
            if (!SheetMessage(*s, message, wParam, lParam, answer)) return FALSE;
            if (IsWindow(hwnd)) SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answer);
            return TRUE;
        }
    }
}

DialogItem Item(LPCWSTR className, WORD ordinal, const char16_t* title, DWORD id, DWORD style, SHORT x, SHORT y,
                SHORT cx, SHORT cy) {
    DialogItem item;
    item.className.isOrdinal = className == nullptr;
    item.className.ordinal = ordinal;
    if (className) item.className.text = className;
    item.title.text = title;
    item.id = id;
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    return item;
}

// The sheet's frame around pages of the given size (dialog units).
std::vector<BYTE> SheetTemplate(const Sheet& s, SHORT pageWidth, SHORT pageHeight) {
    DialogTemplate t;
    t.style = DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.exStyle = WS_EX_CONTROLPARENT;
    t.hasFont = true;
    t.pointSize = 8;
    t.weight = FW_NORMAL;
    t.face = u"MS Shell Dlg";
    t.cx = static_cast<SHORT>(pageWidth + 4 * kSheetMargin);
    t.cy = static_cast<SHORT>(pageHeight + kTabRow + 4 * kSheetMargin + kButtonHeight + kSheetMargin);
    // Tabs that do not fit in one row wrap into more, as a sheet's tabs do.
    t.items.push_back(Item(WC_TABCONTROLW, 0, u"", IDC_PROPSHEET_TAB, WS_TABSTOP | WS_CLIPSIBLINGS | TCS_MULTILINE,
                           kSheetMargin, kSheetMargin,
                           static_cast<SHORT>(pageWidth + 2 * kSheetMargin),
                           static_cast<SHORT>(pageHeight + kTabRow + 2 * kSheetMargin)));
    SHORT y = static_cast<SHORT>(t.cy - kSheetMargin - kButtonHeight);
    SHORT x = static_cast<SHORT>(t.cx - kSheetMargin - kButtonWidth);
    if (!(s.header.dwFlags & PSH_NOAPPLYNOW)) {
        t.items.push_back(Item(nullptr, 0x0080, u"&Apply", IDC_PROPSHEET_APPLY, BS_PUSHBUTTON | WS_TABSTOP, x, y,
                               kButtonWidth, kButtonHeight));
        x = static_cast<SHORT>(x - kSheetMargin - kButtonWidth);
    }
    t.items.push_back(
        Item(nullptr, 0x0080, u"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, x, y, kButtonWidth, kButtonHeight));
    x = static_cast<SHORT>(x - kSheetMargin - kButtonWidth);
    t.items.insert(t.items.begin() + 1, Item(nullptr, 0x0080, u"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, x, y,
                                             kButtonWidth, kButtonHeight));
    return WriteDialogTemplate(t);
}

// The pages the header hands in, made into handles; false (all made so far destroyed)
// when one cannot be made or is not a page.
bool CollectPages(const PROPSHEETHEADERW& header, std::vector<HPROPSHEETPAGE>& handles) {
    if (header.dwFlags & PSH_PROPSHEETPAGE) {
        auto* at = reinterpret_cast<const BYTE*>(header.ppsp);
        for (UINT i = 0; i < header.nPages && at; ++i) {
            auto* description = reinterpret_cast<LPCPROPSHEETPAGEW>(at);
            HPROPSHEETPAGE handle = CreatePropertySheetPageW(description);
            if (!handle) return false;
            handles.push_back(handle);
            at += description->dwSize;
        }
        return header.ppsp != nullptr;
    }
    for (UINT i = 0; i < header.nPages && header.phpage; ++i) handles.push_back(header.phpage[i]);
    bool valid = header.phpage != nullptr;
    for (HPROPSHEETPAGE handle : handles) valid = valid && PageOf(handle) != nullptr;
    return valid;
}

void DestroyPages(const std::vector<HPROPSHEETPAGE>& handles) {
    DWORD error = GetLastError();
    for (HPROPSHEETPAGE handle : handles)
        if (handle) DestroyPropertySheetPage(handle);
    SetLastError(error);
}

INT_PTR RunSheet(const PROPSHEETHEADERW& header, std::vector<HPROPSHEETPAGE>& handles) {
    Sheet s;
    std::memcpy(&s.header, &header, std::min<size_t>(header.dwSize, sizeof(PROPSHEETHEADERW)));
    SHORT width = kSmallestPageWidth, height = kSmallestPageHeight;
    for (HPROPSHEETPAGE handle : handles) {
        SheetPage page;
        page.handle = handle;
        PropertySheetPage* description = PageOf(handle);
        PROPSHEETPAGEW* d = description->Description();
        if (!(d->dwFlags & PSP_DLGINDIRECT) && IS_INTRESOURCE(d->pszTemplate))
            page.templateId = static_cast<WORD>(reinterpret_cast<uintptr_t>(d->pszTemplate));
        DialogTemplate t;
        if (ReadPageTemplate(*description, t)) {
            width = std::max(width, t.cx);
            height = std::max(height, t.cy);
        }
        page.title = PageTitle(*description, t);
        s.pages.push_back(std::move(page));
    }
    InitCommonControls();
    std::vector<BYTE> bytes = SheetTemplate(s, width, height);
    INT_PTR result = platform::user::RunModal(header.hInstance, bytes.data(), bytes.size(), header.hwndParent,
                                              SheetProc, reinterpret_cast<LPARAM>(&s), kPropertySheetTemplateId);
    handles.clear();
    for (const SheetPage& page : s.pages) handles.push_back(page.handle);
    handles.insert(handles.end(), s.dropped.begin(), s.dropped.end());
    return result;
}

}  // namespace
}  // namespace platform::comctl

extern "C" {

INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW header) {
    using namespace platform::comctl;
    if (!header || header->dwSize < PROPSHEETHEADERW_V1_SIZE || header->dwSize > kLargestHeader) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::vector<HPROPSHEETPAGE> handles;
    if (!CollectPages(*header, handles)) {
        // The pages handed in are the sheet's to destroy, also when it cannot run.
        if (!(header->dwFlags & PSH_PROPSHEETPAGE)) SetLastError(ERROR_INVALID_PARAMETER);
        DestroyPages(handles);
        return -1;
    }
    constexpr DWORD kUnsupported = PSH_MODELESS | PSH_WIZARD | PSH_WIZARD97 | PSH_AEROWIZARD | PSH_WIZARD_LITE;
    if (handles.empty() || handles.size() > MAXPROPPAGES || (header->dwFlags & kUnsupported)) {
        SetLastError((header->dwFlags & kUnsupported) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
        DestroyPages(handles);
        return -1;
    }
    INT_PTR result = RunSheet(*header, handles);
    DestroyPages(handles);
    return result;
}

}  // extern "C"
