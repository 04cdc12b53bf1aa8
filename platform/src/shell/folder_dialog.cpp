// The folder dialog (SHBrowseForFolderW): a modal dialog whose folder field the scripted
// user fills in, with the callback's BFFM_* conversation (see win/shlobj.h).
#include <algorithm>

#include "comdlg/dialog_frame.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "shell/shell_internal.h"
#include "user/scripted_user_internal.h"

namespace platform::shell {
namespace {

using platform::comdlg::AddControl;
using platform::comdlg::IsFolder;
using platform::comdlg::KeepLastError;

constexpr int kTitleId = 0x3742;
constexpr int kStatusId = 0x3743;
constexpr int kFolderId = 0x3744;

// The dialog's whole state. It lives on the stack of SHBrowseForFolderW for as long as the modal
// dialog runs, and its address travels in as the init parameter. In both root and selection, an
// empty string means the desktop.
struct FolderDialog {
    LPBROWSEINFOW info = nullptr;
    std::u16string root;       // "" : the desktop, above every drive
    std::u16string selection;  // "" : the desktop
    HWND dialog = nullptr;
};

// This yields nullptr for messages that arrive before WM_INITDIALOG stores the pointer, and
// FolderDialogProc drops those messages.
FolderDialog* DataOf(HWND dialog) { return reinterpret_cast<FolderDialog*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

INT Callback(FolderDialog& d, UINT message, LPARAM lParam) {
    // The caller's callback gets the dialog window and its own lParam back. With no callback set,
    // every notification answers 0.
    return d.info->lpfn ? d.info->lpfn(d.dialog, message, lParam, d.info->lParam) : 0;
}

// Whether `path` lies in the root folder (or is it).
bool UnderRoot(const FolderDialog& d, const std::u16string& path) {
    // An empty root is the desktop, which holds every path.
    if (d.root.empty()) return true;
    if (path.size() < d.root.size() ||
        !platform::EqualsIgnoreCase(std::u16string_view(path).substr(0, d.root.size()), std::u16string_view(d.root)))
        return false;
    // The match must end at a separator. For root "C:\Users", "C:\Users\Ann" passes but
    // "C:\UsersX" fails. For root "C:\", which ends in a separator, any case-insensitive prefix
    // match passes.
    return path.size() == d.root.size() || d.root.back() == u'\\' || path[d.root.size()] == u'\\';
}

// Moves the selection to an existing folder inside the root and tells the callback; false
// when the path is no such folder.
bool Select(FolderDialog& d, std::u16string_view name) {
    std::u16string path;
    {
        KeepLastError keep;
        // A relative name is resolved against the current selection, or against the current
        // directory while the selection is the desktop.
        path = platform::comdlg::ResolvePath(d.selection.empty() ? platform::CurrentDirectory() : d.selection, name);
    }
    // On failure the selection and the folder field stay unchanged.
    if (path.empty() || !IsFolder(path) || !UnderRoot(d, path)) return false;
    d.selection = path;
    SetDlgItemTextW(d.dialog, kFolderId, path.c_str());
    // The id list exists only for this notification and is freed right after, so the callback must
    // not keep it.
    LPITEMIDLIST pidl = MakeItemIdList(path);
    if (pidl) Callback(d, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(pidl));
    CoTaskMemFree(pidl);
    return true;
}

void OnOk(FolderDialog& d) {
    std::u16string typed = platform::comdlg::WindowText(GetDlgItem(d.dialog, kFolderId));
    // An empty field, or text equal to the selection, keeps the current selection. Other text must
    // name an existing folder under the root, or the dialog stays open.
    if (typed != d.selection && !typed.empty() && !Select(d, typed)) return;  // no such folder here
    // With BIF_RETURNONLYFSDIRS, an empty selection cannot be accepted.
    if (d.selection.empty() && (d.info->ulFlags & BIF_RETURNONLYFSDIRS)) return;  // the desktop is no folder
    // SHBrowseForFolderW treats only the result 1 as a choice.
    EndDialog(d.dialog, 1);
}

bool MakeControls(FolderDialog& d) {
    HWND dialog = d.dialog;
    const UINT flags = d.info->ulFlags;
    // A failure of any control makes WM_INITDIALOG end the dialog with -1.
    if (!AddControl(dialog, WC_STATICW, d.info->lpszTitle ? d.info->lpszTitle : u"", SS_LEFT, kTitleId, 8, 8, 380, 40))
        return false;
    HWND status = AddControl(dialog, WC_STATICW, u"", SS_LEFT, kStatusId, 8, 50, 380, 20);
    if (!status) return false;
    // The status line is always created so BFFM_SETSTATUSTEXTW has a target, but it stays hidden
    // unless BIF_STATUSTEXT is set.
    if (!(flags & BIF_STATUSTEXT)) ShowWindow(status, SW_HIDE);
    // The edit field starts with the selection, which at this point is the root.
    return AddControl(dialog, WC_EDITW, d.selection, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kFolderId, 8, 80, 380,
                      22) &&
           AddControl(dialog, WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 220, 120, 80, 24) &&
           AddControl(dialog, WC_BUTTONW, u"Cancel", WS_TABSTOP, IDCANCEL, 308, 120, 80, 24);
}

INT_PTR CALLBACK FolderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* d = reinterpret_cast<FolderDialog*>(lParam);
        // The handle is stored before MakeControls and Callback, because both read d.dialog.
        d->dialog = dialog;
        SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(d));
        if (!MakeControls(*d)) {
            EndDialog(dialog, -1);
            return FALSE;
        }
        if (!platform::user::MarkPathDialog(dialog, platform::user::PathDialog::Folder, kFolderId, 0))
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);  // no one to choose
        // BFFM_INITIALIZED goes out last, once the controls exist, so the callback may answer with
        // BFFM_SETSELECTIONW or the other BFFM_* messages at once.
        Callback(*d, BFFM_INITIALIZED, 0);
        return TRUE;
    }
    FolderDialog* d = DataOf(dialog);
    if (!d) return FALSE;
    switch (message) {
        case BFFM_SETSELECTIONW: {
            std::u16string path;
            // A nonzero wParam means lParam is a path string, and a null string leaves the path
            // empty. Otherwise lParam is an id list: a list this shell did not make is ignored,
            // and the desktop's list gives an empty path.
            if (wParam) {
                if (lParam) path = reinterpret_cast<LPCWSTR>(lParam);
            } else if (!PathOfItemIdList(reinterpret_cast<LPCITEMIDLIST>(lParam), path)) {
                return TRUE;
            }
            // Empty paths and paths Select rejects are ignored without any answer to the callback.
            if (!path.empty()) Select(*d, path);
            return TRUE;
        }
        case BFFM_ENABLEOK:
            // A zero lParam disables OK, a nonzero one enables it.
            EnableWindow(GetDlgItem(dialog, IDOK), lParam != 0);
            return TRUE;
        case BFFM_SETSTATUSTEXTW:
            if (d->info->ulFlags & BIF_STATUSTEXT)
                SetDlgItemTextW(dialog, kStatusId, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
            return TRUE;
        // OnOk runs as the OK action, so OK may leave the dialog open.
        case WM_COMMAND: return platform::comdlg::OkOrCancel(dialog, wParam, [&] { OnOk(*d); });
        default: return FALSE;
    }
}

// The folder's name as a list shows it.
std::u16string DisplayName(const std::u16string& path) {
    // For example, "" shows as "Desktop", "C:\" as "C:", and longer paths as the part from
    // NameOffset on.
    if (path.empty()) return u"Desktop";
    if (path.size() <= 3) return path.substr(0, 2);  // a drive's root
    return path.substr(platform::comdlg::NameOffset(path));
}

}  // namespace
}  // namespace platform::shell

using namespace platform::shell;

extern "C" {

PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderW(LPBROWSEINFOW info) {
    if (!info) return nullptr;
    FolderDialog d;
    d.info = info;
    // A null pidlRoot leaves the root as the desktop. A root list this shell did not make returns
    // nullptr without showing the dialog.
    if (info->pidlRoot && !PathOfItemIdList(info->pidlRoot, d.root)) return nullptr;
    d.selection = d.root;
    auto t = platform::comdlg::EmptyDialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                                   u"Browse For Folder", 200, 100);
    INT_PTR result = DialogBoxIndirectParamW(nullptr, t.data(), info->hwndOwner, FolderDialogProc,
                                             reinterpret_cast<LPARAM>(&d));
    // Cancel, a failed setup (-1) and any other result return nullptr.
    if (result != 1) return nullptr;
    LPITEMIDLIST pidl = MakeItemIdList(d.selection);
    if (pidl && info->pszDisplayName) {
        // The name is cut to MAX_PATH - 1 characters, so at most MAX_PATH characters are written
        // counting the terminator. The name is only written when the list was made.
        std::u16string name = DisplayName(d.selection).substr(0, MAX_PATH - 1);
        std::copy(name.begin(), name.end(), info->pszDisplayName);
        info->pszDisplayName[name.size()] = 0;
    }
    // The caller owns the list and frees it with CoTaskMemFree or ILFree.
    return pidl;
}

}  // extern "C"
