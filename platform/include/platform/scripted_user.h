// The scripted user: tests (and printhost) act as the person in front of the screen.
//
//   platform::user::ScriptedUser user([](const std::string& m) { ADD_FAILURE() << m; });
//   user.AnswerNextMessageBox(IDNO);
//   user.WhenDialogOpens(11, [&](HWND about) { user.Type(GetDlgItem(about, 103), u"12"); }, IDOK);
//   DialogBoxParamW(module, MAKEINTRESOURCEW(2), ...);   // runs the steps when idle
//
// Steps for a modal window run when its loop is idle (its initialisation done and its
// queue empty); then the button asked for is pressed. A modal dialog or message box that
// no queued step answers is a failure: it is reported and the dialog ends with -1 (a
// message box answers 0), so a test fails instead of hanging. One scripted user at a time
// per process, used on the thread that made it.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "win/user.h"

namespace platform::user {

// The dialogs that are answered with a path.
enum class PathDialog { OpenFile, SaveFile, Folder };

class ScriptedUser {
public:
    using FailureHandler = std::function<void(const std::string&)>;
    using Steps = std::function<void(HWND dialog)>;

    explicit ScriptedUser(FailureHandler onFailure = nullptr);
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // The innermost live dialog made from resource template `templateId`, or null.
    static HWND FindDialog(WORD templateId);
    // A control of a dialog by id (GetDlgItem); for a property sheet, also a control of the
    // page it shows.
    static HWND Control(HWND dialog, int id);

    // Types text into a control key by key: each character is posted as WM_CHAR and
    // delivered through the message loop, so subclasses and IsDialogMessageW see it.
    void Type(HWND control, std::u16string_view text);
    // Selects all of an edit's text first (as a double click would) and types over it.
    void Retype(HWND edit, std::u16string_view text);
    // Clicks a button (BM_CLICK: focus, check state and BN_CLICKED as a mouse click).
    void Click(HWND button);
    // Chooses an item of a combo box or list box, with the notification a user's choice sends.
    void Choose(HWND list, int index);
    // Chooses the item with this text; false when there is none.
    bool Choose(HWND list, std::u16string_view text);
    // Moves a scroll bar: WM_VSCROLL or WM_HSCROLL to its parent. A track bar is moved as a
    // user moves it: a key for the line, page, top and bottom codes, a drag of the thumb
    // (under mouse capture) to `position` for TB_THUMBTRACK and TB_THUMBPOSITION; its
    // position changes and the parent hears the code, then TB_ENDTRACK. TB_ENDTRACK alone
    // moves nothing.
    void Scroll(HWND bar, UINT code, int position = 0);
    // Gives the focus to a control, as a click into it would.
    void Focus(HWND control);

    // The next message box answers `answer`.
    void AnswerNextMessageBox(INT answer);
    // The next modal dialog of template `templateId` runs `steps`, then `press` is clicked
    // (0: nothing is pressed; the steps end the dialog themselves).
    void WhenDialogOpens(WORD templateId, Steps steps, INT press = IDOK);
    // The next open-file, save-file or folder dialog chooses `path`: typed into its name
    // field (after choosing file type `filterIndex`, counted from 1, when it is not 0) and
    // confirmed with OK. A dialog that refuses a choice stays open for the next choice
    // queued for its kind; with none left, or none queued at all, it is cancelled.
    void ChoosePath(PathDialog kind, std::u16string path, UINT filterIndex = 0);
    // The next dialog of that kind is cancelled.
    void CancelPathDialog(PathDialog kind);

    // Delivers what is queued for this thread without waiting.
    void Pump();

    const std::vector<std::string>& Failures() const { return failures_; }
    // Message boxes shown so far: caption and text.
    const std::vector<std::pair<std::u16string, std::u16string>>& MessageBoxes() const { return boxes_; }

    // Hooks of the window layer.
    INT OnMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
    void OnModal(HWND dialog, bool opened);
    bool OnIdle();

private:
    void Fail(const std::string& message);

    struct DialogAnswer {
        WORD templateId;
        Steps steps;
        INT press;
    };
    struct OpenModal {
        HWND dialog;
        WORD templateId;
        bool answered;
        bool done;  // its steps have run
        Steps steps;
        INT press;
    };

    struct PathAnswer {
        PathDialog kind;
        bool cancel;
        std::u16string path;
        UINT filterIndex;
    };
    bool AnswerPathDialog(HWND dialog);

    FailureHandler onFailure_;
    std::deque<PathAnswer> pathAnswers_;
    std::deque<INT> boxAnswers_;
    std::deque<DialogAnswer> dialogAnswers_;
    std::vector<OpenModal> open_;
    std::vector<std::string> failures_;
    std::vector<std::pair<std::u16string, std::u16string>> boxes_;
};

// A picture of a window as it shows: its own surface with its visible children drawn in
// at their places, after everything pending is painted.
class WindowSnapshot {
public:
    explicit WindowSnapshot(HWND window);
    ~WindowSnapshot();
    WindowSnapshot(const WindowSnapshot&) = delete;
    WindowSnapshot& operator=(const WindowSnapshot&) = delete;

    bool Valid() const { return dc_ != nullptr; }
    // CLR_INVALID outside the picture.
    COLORREF Pixel(int x, int y) const;
    // How many pixels of the rectangle (client coordinates of the window) have the colour.
    int Count(const RECT& area, COLORREF color) const;
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace platform::user
