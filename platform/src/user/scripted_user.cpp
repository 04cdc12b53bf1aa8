// The scripted user: actions on controls, answers for modal windows, and window pictures.
#include "platform/scripted_user.h"

#include <algorithm>

#include "comctl/comctl_internal.h"
#include "platform/text.h"
#include "user/capture_internal.h"
#include "user/dialog_internal.h"
#include "user/list_items.h"
#include "user/scripted_user_internal.h"
#include "user/system_classes.h"
#include "user/user_queue_internal.h"

namespace platform::user {
namespace {

// The single installed scripted user that the hooks forward to; null when none exists. A second
// instance would replace the first.
ScriptedUser* g_user = nullptr;

// Returns 0 when no scripted user is installed.
INT MessageBoxThunk(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return g_user ? g_user->OnMessageBox(owner, text, caption, type) : 0;
}
void ModalThunk(HWND dialog, bool opened) {
    if (g_user) g_user->OnModal(dialog, opened);
}
// Returns true only when the scripted user took an action on this idle turn.
bool IdleThunk() { return g_user && g_user->OnIdle(); }

// The path dialogs open now, as they registered themselves.
struct PathDialogEntry {
    // The dialog's handle, which OnModal and AnswerPathDialog match against.
    HWND dialog;
    PathDialog kind;
    // Control ids of the name edit and of the file type combo box; filterId is 0 when there is no
    // type list.
    int nameId;
    int filterId;
};
// Entries are added by MarkPathDialog and removed by OnModal when the dialog ends, or all at once
// when the scripted user is destroyed.
std::vector<PathDialogEntry> g_pathDialogs;

const PathDialogEntry* PathDialogEntryOf(HWND dialog) {
    for (const auto& entry : g_pathDialogs)
        if (entry.dialog == dialog) return &entry;
    return nullptr;
}

// Names a kind of path dialog in failure messages.
const char* PathDialogName(PathDialog kind) {
    switch (kind) {
        case PathDialog::OpenFile: return "open-file";
        case PathDialog::SaveFile: return "save-file";
        case PathDialog::Folder: return "folder";
    }
    return "path";
}

// The key a user presses on a track bar for a scroll code; 0 for codes no key gives.
WPARAM TrackBarKey(UINT code, bool vertical) {
    switch (code) {
        case TB_LINEUP: return vertical ? VK_UP : VK_LEFT;
        case TB_LINEDOWN: return vertical ? VK_DOWN : VK_RIGHT;
        case TB_PAGEUP: return VK_PRIOR;
        case TB_PAGEDOWN: return VK_NEXT;
        case TB_TOP: return VK_HOME;
        case TB_BOTTOM: return VK_END;
        default: return 0;
    }
}

// The dialog a control belongs to, for IsDialogMessageW.
HWND DialogAround(HWND hwnd) {
    // Climbs through WS_CHILD parents to the first window that is not a child. That top-level
    // window is the answer only if it is a dialog, so a nested child dialog such as a property
    // page yields its top-level sheet.
    for (auto w = Find(hwnd); w; w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr) {
        HWND candidate = w->handle;
        if (DialogOf(candidate) && !(w->style & WS_CHILD)) return candidate;
        if (!(w->style & WS_CHILD)) return DialogOf(candidate) ? candidate : nullptr;
    }
    return nullptr;
}

// Copies hwnd's surface into target at the given offset, then recurses into its visible children.
// Windows without WS_VISIBLE are skipped together with their whole subtree.
void Compose(HDC target, HWND hwnd, POINT at) {
    auto window = Find(hwnd);
    if (!window || !(window->style & WS_VISIBLE)) return;
    if (HDC source = SurfaceDcOf(hwnd)) {
        RECT client = ClientRectOf(*window);
        const bool groupBox = window->cls && window->cls->key == u"button" &&
                              (window->style & BS_TYPEMASK) == BS_GROUPBOX;
        if (groupBox) {
            // A group box shows its frame and label only; what lies inside it (the controls
            // it frames, wherever they are in the z-order) shows through.
            const LONG w = client.right, h = client.bottom, top = std::min<LONG>(h, 14);
            BitBlt(target, at.x, at.y, w, top, source, 0, 0, SRCCOPY);
            BitBlt(target, at.x, at.y + top, 1, h - top, source, 0, top, SRCCOPY);
            BitBlt(target, at.x + w - 1, at.y + top, 1, h - top, source, w - 1, top, SRCCOPY);
            BitBlt(target, at.x, at.y + h - 1, w, 1, source, 0, h - 1, SRCCOPY);
        } else {
            BitBlt(target, at.x, at.y, client.right, client.bottom, source, 0, 0, SRCCOPY);
        }
    }
    // The bottom of the z-order first, so that the top ends up in front.
    for (auto it = window->children.rbegin(); it != window->children.rend(); ++it) {
        // Children are positioned by their rect relative to the parent's client origin.
        auto child = Find(*it);
        if (!child) continue;
        Compose(target, *it, POINT{at.x + child->rect.left, at.y + child->rect.top});
    }
}

}  // namespace

// Installing the hooks makes MessageBoxW, modal dialog loops and idle turns consult this object
// from now on.
ScriptedUser::ScriptedUser(FailureHandler onFailure) : onFailure_(std::move(onFailure)) {
    g_user = this;
    g_messageBoxHook = MessageBoxThunk;
    g_modalHook = ModalThunk;
    g_idleHook = IdleThunk;
}

ScriptedUser::~ScriptedUser() {
    g_idleHook = nullptr;
    g_modalHook = nullptr;
    g_messageBoxHook = nullptr;
    g_user = nullptr;
    g_pathDialogs.clear();
    // An answer that no box or dialog used is reported as a failure, and each one is listed in the
    // message.
    if (!boxAnswers_.empty() || !dialogAnswers_.empty() || !pathAnswers_.empty()) {
        std::string message = "the scripted user ended with unused answers:";
        for (INT a : boxAnswers_) message += " message box " + std::to_string(a) + ";";
        for (const auto& d : dialogAnswers_) message += " dialog " + std::to_string(d.templateId) + ";";
        for (const auto& p : pathAnswers_)
            message += std::string(" ") + PathDialogName(p.kind) + " dialog " +
                       (p.cancel ? std::string("cancel") : platform::ToUtf8(p.path)) + ";";
        Fail(message);
    }
}

void ScriptedUser::Fail(const std::string& message) {
    failures_.push_back(message);
    if (onFailure_) onFailure_(message);
}

// Returns the last live, unended dialog made from templateId in AllWindows order, or null if there
// is none.
HWND ScriptedUser::FindDialog(WORD templateId) {
    HWND found = nullptr;
    for (auto& window : AllWindows()) {
        if (window->destroying) continue;
        auto* state = dynamic_cast<DialogState*>(window->control.get());
        if (state && state->templateId == templateId && !state->ended) found = window->handle;
    }
    return found;
}

// Tries a direct child with that id first, then looks inside the visible child dialogs.
HWND ScriptedUser::Control(HWND dialog, int id) {
    if (HWND control = GetDlgItem(dialog, id)) return control;
    // A property sheet's pages are child dialogs; the one that shows holds the controls.
    auto window = Find(dialog);
    if (!window) return nullptr;
    for (HWND child : window->children) {
        auto c = Find(child);
        if (c && (c->style & WS_VISIBLE) && DialogOf(child))
            if (HWND control = GetDlgItem(child, id)) return control;
    }
    return nullptr;
}

void ScriptedUser::Pump() {
    MSG msg;
    // Dispatches everything queued until the queue is empty, so each scripted action runs to
    // completion before the next one starts.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // A WM_QUIT is posted again so that the program's own message loop still sees it and
            // ends.
            PostQuitMessage(static_cast<INT>(msg.wParam));
            return;
        }
        HWND dialog = msg.hwnd ? DialogAround(msg.hwnd) : nullptr;
        // Messages inside a dialog go through IsDialogMessageW first, so that keyboard navigation
        // and default buttons behave as they do for a real user.
        if (dialog && IsDialogMessageW(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void ScriptedUser::Type(HWND control, std::u16string_view text) {
    if (!IsWindow(control)) {
        Fail("typing into a window that does not exist");
        return;
    }
    // One WM_CHAR per UTF-16 unit, pumped each time so the control handles every character before
    // the next arrives. lParam 1 is a repeat count of one.
    for (char16_t c : text) {
        PostMessageW(control, WM_CHAR, c, 1);
        Pump();
    }
}

void ScriptedUser::Retype(HWND edit, std::u16string_view text) {
    Focus(edit);
    // Selecting all the text first makes the typed text replace it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    if (text.empty()) {
        // For an empty replacement a backspace deletes the selection.
        PostMessageW(edit, WM_CHAR, VK_BACK, 1);
        Pump();
        return;
    }
    Type(edit, text);
}

void ScriptedUser::Click(HWND button) {
    if (!IsWindow(button)) {
        Fail("clicking a window that does not exist");
        return;
    }
    // A real user could not click a disabled or hidden control, so doing so counts as a failure
    // and nothing is sent.
    if (!IsWindowEnabled(button) || !IsWindowVisible(button)) {
        Fail("clicking a window that is disabled or hidden");
        return;
    }
    SendMessageW(button, BM_CLICK, 0, 0);
    Pump();
}

void ScriptedUser::Choose(HWND list, int index) {
    if (!IsWindow(list)) {
        Fail("choosing in a window that does not exist");
        return;
    }
    Focus(list);
    // kUserChooseItem is sent so the list takes the choice as a user's.
    SendMessageW(list, kUserChooseItem, static_cast<WPARAM>(index), 0);
    Pump();
}

bool ScriptedUser::Choose(HWND list, std::u16string_view text) {
    std::u16string wanted(text);
    // The combo box search runs first. For any control whose procedure is not ComboBoxProc, the
    // list box search result replaces it. A start of -1 searches from the first item.
    LRESULT index = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wanted.c_str()));
    auto window = Find(list);
    if (window && window->cls->proc != ComboBoxProc)
        index = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wanted.c_str()));
    if (index < 0) {
        Fail("no item \"" + platform::ToUtf8(text) + "\" to choose");
        return false;
    }
    Choose(list, static_cast<int>(index));
    return true;
}

void ScriptedUser::Scroll(HWND bar, UINT code, int position) {
    auto window = Find(bar);
    if (!window || !window->parent) {
        Fail("scrolling a window that does not exist");
        return;
    }
    // Scroll bar controls use SBS_VERT to mark a vertical bar; other controls are read through
    // style bit 0x2.
    bool vertical = window->cls->proc == ScrollBarProc ? (window->style & SBS_VERT) != 0 : (window->style & 0x2) != 0;
    if (window->cls->proc == platform::comctl::TrackBarProc) {
        // Codes that a key produces on a track bar are sent as a key press so the track bar moves
        // itself and notifies its parent.
        if (WPARAM key = TrackBarKey(code, vertical)) {
            Focus(bar);
            PostMessageW(bar, WM_KEYDOWN, key, 1);
            PostMessageW(bar, WM_KEYUP, key, 0xC0000001);
            Pump();
            return;
        }
        POINT from{}, to{};
        // Thumb codes become a mouse drag from the thumb's current point to the point for
        // position. This only happens when TrackBarPointOf can map both positions.
        if ((code == TB_THUMBTRACK || code == TB_THUMBPOSITION) &&
            platform::comctl::TrackBarPointOf(bar, static_cast<LONG>(SendMessageW(bar, TBM_GETPOS, 0, 0)), from) &&
            platform::comctl::TrackBarPointOf(bar, position, to)) {
            // The pointer presses the thumb, moves with it and lets go at the new place.
            PostMouseInput(bar, WM_LBUTTONDOWN, MK_LBUTTON, from);
            Pump();
            PostMouseInput(bar, WM_MOUSEMOVE, MK_LBUTTON, to);
            PostMouseInput(bar, WM_LBUTTONUP, 0, to);
            Pump();
            return;
        }
    }
    // Any remaining case is notified to the parent directly, with the position cut to a signed
    // 16-bit value in the high word. For example, -5 becomes 0xFFFB.
    SendMessageW(window->parent, vertical ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(code, static_cast<WORD>(static_cast<SHORT>(position))), reinterpret_cast<LPARAM>(bar));
    Pump();
}

void ScriptedUser::Focus(HWND control) {
    SetFocus(control);
    Pump();
}

// Message box answers are used first in, first out, each by one box.
void ScriptedUser::AnswerNextMessageBox(INT answer) { boxAnswers_.push_back(answer); }

void ScriptedUser::WhenDialogOpens(WORD templateId, Steps steps, INT press) {
    dialogAnswers_.push_back(DialogAnswer{templateId, std::move(steps), press});
}

// A filterIndex of 0 leaves the file type list alone; otherwise it counts from 1.
void ScriptedUser::ChoosePath(PathDialog kind, std::u16string path, UINT filterIndex) {
    pathAnswers_.push_back(PathAnswer{kind, false, std::move(path), filterIndex});
}

void ScriptedUser::CancelPathDialog(PathDialog kind) { pathAnswers_.push_back(PathAnswer{kind, true, u"", 0}); }

bool ScriptedUser::AnswerPathDialog(HWND dialog) {
    const PathDialogEntry* entry = PathDialogEntryOf(dialog);
    if (!entry) return false;
    // The entry is copied because clicking can end the dialog, and OnModal then erases its entry
    // from g_pathDialogs.
    PathDialogEntry found = *entry;
    auto it = std::find_if(pathAnswers_.begin(), pathAnswers_.end(),
                           [&](const PathAnswer& a) { return a.kind == found.kind; });
    // The first waiting answer of the same kind is used. With no such answer, or with a cancel
    // answer, the dialog is cancelled the way a user would cancel it.
    if (it == pathAnswers_.end() || it->cancel) {
        if (it != pathAnswers_.end()) pathAnswers_.erase(it);
        Click(GetDlgItem(dialog, IDCANCEL));
        return true;
    }
    PathAnswer answer = std::move(*it);
    pathAnswers_.erase(it);
    // The 1-based filter index becomes the list's 0-based item index.
    if (answer.filterIndex && found.filterId) Choose(GetDlgItem(dialog, found.filterId), static_cast<int>(answer.filterIndex) - 1);
    Retype(GetDlgItem(dialog, found.nameId), answer.path);
    Click(GetDlgItem(dialog, IDOK));
    return true;
}

INT ScriptedUser::OnMessageBox(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
    // Every box is recorded, answered or not.
    boxes_.push_back({caption ? caption : u"", text ? text : u""});
    if (boxAnswers_.empty()) {
        Fail("a message box opened that no step answers: " + platform::ToUtf8(text ? text : u""));
        // An unanswered box returns 0 after the failure is reported.
        return 0;
    }
    INT answer = boxAnswers_.front();
    boxAnswers_.pop_front();
    return answer;
}

void ScriptedUser::OnModal(HWND dialog, bool opened) {
    if (!opened) {
        g_pathDialogs.erase(std::remove_if(g_pathDialogs.begin(), g_pathDialogs.end(),
                                           [&](const PathDialogEntry& e) { return e.dialog == dialog; }),
                            g_pathDialogs.end());
        // A closed dialog is removed wherever it appears in the open stack, not only from the top.
        open_.erase(std::remove_if(open_.begin(), open_.end(), [&](const OpenModal& m) { return m.dialog == dialog; }),
                    open_.end());
        return;
    }
    DialogState* state = DialogOf(dialog);
    WORD id = state ? state->templateId : 0;
    // Each modal dialog is pushed as it opens, so the back of open_ is always the most recently
    // opened dialog that is still running.
    OpenModal modal{dialog, id, false, false, nullptr, 0};
    if (PathDialogEntryOf(dialog)) {
        modal.answered = true;  // by the path answers, one choice each time it is idle
        open_.push_back(std::move(modal));
        return;
    }
    auto it = std::find_if(dialogAnswers_.begin(), dialogAnswers_.end(),
                           [&](const DialogAnswer& a) { return a.templateId == id; });
    if (it != dialogAnswers_.end()) {
        modal.answered = true;
        modal.steps = std::move(it->steps);
        modal.press = it->press;
        dialogAnswers_.erase(it);
    }
    open_.push_back(std::move(modal));
}

bool ScriptedUser::OnIdle() {
    // Returns false to let the modal loop wait when nothing needs doing, and true once something
    // has been done to the topmost modal dialog.
    if (open_.empty()) return false;
    OpenModal& top = open_.back();
    HWND dialog = top.dialog;
    DialogState* state = DialogOf(dialog);
    if (!state || state->ended) return false;
    // Path dialogs are answered again on every idle turn while they stay open, each turn using the
    // next answer of their kind.
    if (AnswerPathDialog(dialog)) return true;
    // A dialog with no answer, or one still open after its steps have run, would leave the test
    // waiting for ever. It is reported as a failure and ended with -1.
    if (!top.answered || top.done) {
        Fail("a modal dialog of template " + std::to_string(top.templateId) +
             (top.answered ? " is still open after its steps" : " opened that no step answers"));
        EndDialog(dialog, -1);
        return true;
    }
    top.done = true;
    Steps steps = std::move(top.steps);
    INT press = top.press;
    if (steps) steps(dialog);
    // The steps may have ended or destroyed the dialog, so its state is looked up again before the
    // press.
    state = DialogOf(dialog);
    if (press && state && !state->ended) {
        HWND button = GetDlgItem(dialog, press);
        // A missing, disabled or hidden button still gets its command, sent straight to the dialog
        // as BN_CLICKED.
        if (button && IsWindowEnabled(button) && IsWindowVisible(button)) Click(button);
        else SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    }
    return true;
}

WindowSnapshot::WindowSnapshot(HWND window) {
    auto w = Find(window);
    if (!w) return;
    // Pending updates in the whole tree are painted first so that the surfaces are current.
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT client = ClientRectOf(*w);
    width_ = std::max<LONG>(client.right, 1);
    height_ = std::max<LONG>(client.bottom, 1);
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateBitmap(width_, height_, 1, 24, nullptr);
    // If either object could not be made, nothing is kept, Pixel returns CLR_INVALID and Count
    // finds nothing.
    if (!dc_ || !bitmap_) {
        if (dc_) DeleteDC(dc_);
        if (bitmap_) DeleteObject(bitmap_);
        dc_ = nullptr;
        bitmap_ = nullptr;
        return;
    }
    old_ = SelectObject(dc_, bitmap_);
    bool visible = (w->style & WS_VISIBLE) != 0;
    // Only the window itself is forced visible; hidden descendants are still left out of the
    // picture.
    w->style |= WS_VISIBLE;  // a hidden window is pictured as it would show
    Compose(dc_, window, POINT{0, 0});
    if (!visible) w->style &= ~WS_VISIBLE;
}

WindowSnapshot::~WindowSnapshot() {
    if (!dc_) return;
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
}

COLORREF WindowSnapshot::Pixel(int x, int y) const { return dc_ ? GetPixel(dc_, x, y) : CLR_INVALID; }

// Counts pixels of exactly color in area, whose right and bottom edges are exclusive.
int WindowSnapshot::Count(const RECT& area, COLORREF color) const {
    int count = 0;
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
            if (Pixel(x, y) == color) ++count;
    return count;
}

bool MarkPathDialog(HWND dialog, PathDialog kind, int nameId, int filterId) {
    // Returns false when no scripted user exists, so the dialog knows no one will answer it.
    if (!g_user) return false;
    g_pathDialogs.push_back(PathDialogEntry{dialog, kind, nameId, filterId});
    return true;
}

}  // namespace platform::user
