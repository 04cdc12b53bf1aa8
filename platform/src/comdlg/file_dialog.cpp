// The open-file and save-file dialogs: the record's checks, the modal dialog with its
// Explorer-style hook child, and what an OK does with the chosen name (see win/commdlg.h).
#include "win/commdlg.h"

#include <algorithm>

#include "comdlg/dialog_frame.h"
#include "comdlg/file_names.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "user/scripted_user_internal.h"
#include "win/files.h"
#include "win/resources.h"

namespace platform::comdlg {
namespace {

// The last error is kept per thread. Each run resets it, and it stays zero on success and on
// cancel; CommDlgExtendedError reports it.
thread_local DWORD t_error = 0;

// This object lives on RunFileDialog's stack for the whole modal loop. The dialog finds it through
// the pointer stored in DWLP_USER.
struct FileDialog {
    LPOPENFILENAMEW ofn = nullptr;
    bool save = false;
    std::vector<FilterPair> filters;
    std::u16string folder;       // where a relative name is taken
    std::u16string initialName;  // what the name field starts with
    std::u16string title;
    HWND dialog = nullptr;
    HWND child = nullptr;  // the hook's (or the template's) child dialog
};

FileDialog* DataOf(HWND dialog) { return reinterpret_cast<FileDialog*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// The child dialog's procedure when the caller gives a hook: calls the hook of the file
// dialog that owns the child, through the hook's own type (a hook answers UINT_PTR, a
// dialog procedure INT_PTR). The owner's data is in place before the child is made.
INT_PTR CALLBACK HookDialogProc(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
    const FileDialog* d = DataOf(GetParent(child));
    if (!d || !d->ofn || !d->ofn->lpfnHook) return FALSE;
    return static_cast<INT_PTR>(d->ofn->lpfnHook(child, message, wParam, lParam));
}

// Without a child there are no notifications, because Notify finds no child and answers 0.
bool UsesChild(const OPENFILENAMEW& ofn) {
    return (ofn.Flags & OFN_EXPLORER) && (ofn.Flags & (OFN_ENABLEHOOK | OFN_ENABLETEMPLATE));
}

// WM_NOTIFY to the child dialog: the hook's DWLP_MSGRESULT when it answered nonzero.
LRESULT Notify(FileDialog& d, UINT code) {
    if (!d.child || !IsWindow(d.child)) return 0;
    OFNOTIFYW n{};
    n.hdr.hwndFrom = d.dialog;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lpOFN = d.ofn;
    n.pszFile = nullptr;
    // SendMessageW returns the child's DWLP_MSGRESULT, so only a nonzero answer from the hook
    // counts.
    return SendMessageW(d.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

INT Tell(const FileDialog& d, const std::u16string& text, UINT type) {
    return MessageBoxW(d.dialog, text.c_str(), d.title.c_str(), type);
}

// The controls are placed in pixels. If any one of them cannot be made, the whole call fails and
// WM_INITDIALOG ends the dialog with -1.
bool MakeControls(FileDialog& d) {
    HWND dialog = d.dialog;
    const DWORD flags = d.ofn->Flags;
    if (!AddControl(dialog, WC_STATICW, u"File &name:", SS_LEFT, stc3, 8, 150, 90, 20) ||
        !AddControl(dialog, WC_EDITW, d.initialName, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, edt1, 100, 150, 300, 22) ||
        !AddControl(dialog, WC_STATICW, u"Files of &type:", SS_LEFT, stc2, 8, 180, 90, 20))
        return false;
    HWND types = AddControl(dialog, WC_COMBOBOXW, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, cmb1, 100, 180,
                            300, 200);
    if (!types) return false;
    for (const auto& pair : d.filters)
        SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pair.description.c_str()));
    DWORD index = d.ofn->nFilterIndex;
    if (!d.filters.empty())
        SendMessageW(types, CB_SETCURSEL, index >= 1 && index <= d.filters.size() ? index - 1 : 0, 0);
    HWND readOnly = AddControl(dialog, WC_BUTTONW, u"Open as &read-only", BS_AUTOCHECKBOX | WS_TABSTOP, chx1, 100,
                               210, 200, 20);
    if (!readOnly) return false;
    // The box is always created, even when hidden, so that chx1 exists. It is hidden when saving
    // or with OFN_HIDEREADONLY.
    if ((flags & OFN_HIDEREADONLY) || d.save) ShowWindow(readOnly, SW_HIDE);
    if (flags & OFN_READONLY) SendMessageW(readOnly, BM_SETCHECK, BST_CHECKED, 0);
    return AddControl(dialog, WC_BUTTONW, d.save ? u"&Save" : u"&Open", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, 420, 150,
                      80, 24) &&
           AddControl(dialog, WC_BUTTONW, u"Cancel", WS_TABSTOP, IDCANCEL, 420, 180, 80, 24);
}

bool MakeChild(FileDialog& d) {
    if (!UsesChild(*d.ofn)) return true;
    // Without a usable hook, the child gets no procedure. The record arrives as lParam in the
    // child's WM_INITDIALOG.
    DLGPROC proc = (d.ofn->Flags & OFN_ENABLEHOOK) && d.ofn->lpfnHook ? HookDialogProc : nullptr;
    LPARAM param = reinterpret_cast<LPARAM>(d.ofn);
    if (d.ofn->Flags & OFN_ENABLETEMPLATE) {
        d.child = CreateDialogParamW(d.ofn->hInstance, d.ofn->lpTemplateName, d.dialog, proc, param);
    } else {
        // When only a hook is given, the child is an empty zero-size dialog.
        auto t = EmptyDialogTemplate(WS_CHILD | WS_VISIBLE | DS_CONTROL, u"", 0, 0);
        d.child = CreateDialogIndirectParamW(nullptr, t.data(), d.dialog, proc, param);
    }
    return d.child != nullptr;
}

// The extension of a name compared with lpstrDefExt (its first three characters).
std::u16string DefaultExtension(const OPENFILENAMEW& ofn) {
    std::u16string ext;
    for (size_t i = 0; ofn.lpstrDefExt && i < 3 && ofn.lpstrDefExt[i]; ++i) ext += ofn.lpstrDefExt[i];
    return ext;
}

// Fills the caller's record with the accepted path; false (and the error) when it does
// not fit.
bool FillRecord(FileDialog& d, const std::u16string& path) {
    OPENFILENAMEW& ofn = *d.ofn;
    size_t nameAt = NameOffset(path);
    std::u16string name = path.substr(nameAt);
    // One more character is needed for the terminator. On overflow, the first WCHAR reports the
    // needed size, capped at 0xFFFF: a 300-character path with nMaxFile 260 stores 301.
    if (path.size() + 1 > ofn.nMaxFile) {
        ofn.lpstrFile[0] = static_cast<WCHAR>(std::min<size_t>(path.size() + 1, 0xFFFF));
        t_error = FNERR_BUFFERTOOSMALL;
        return false;
    }
    // Both buffers are checked before anything is copied, so a failure leaves the path buffer
    // untouched.
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle && name.size() + 1 > ofn.nMaxFileTitle) {
        t_error = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::copy(path.begin(), path.end(), ofn.lpstrFile);
    ofn.lpstrFile[path.size()] = 0;
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle) {
        std::copy(name.begin(), name.end(), ofn.lpstrFileTitle);
        ofn.lpstrFileTitle[name.size()] = 0;
    }
    size_t ext = ExtensionOffset(path);
    ofn.nFileOffset = static_cast<WORD>(nameAt);
    // With no extension, the offset points at the terminator; an offset equal to the length
    // becomes 0; any other offset is stored as given.
    ofn.nFileExtension = static_cast<WORD>(ext == std::u16string::npos ? path.size() : ext == path.size() ? 0 : ext);
    if (!d.filters.empty()) {
        LRESULT chosen = SendDlgItemMessageW(d.dialog, cmb1, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL answers CB_ERR (-1) when nothing is selected, which is reported as filter
        // 1.
        ofn.nFilterIndex = chosen >= 0 ? static_cast<DWORD>(chosen) + 1 : 1;
    }
    // The check box is read only when it was shown; otherwise OFN_READONLY keeps the caller's
    // value.
    if (!d.save && !(ofn.Flags & OFN_HIDEREADONLY)) {
        if (IsDlgButtonChecked(d.dialog, chx1) == BST_CHECKED) ofn.Flags |= OFN_READONLY;
        else ofn.Flags &= ~OFN_READONLY;
    }
    // The flag is cleared first so that a record reused from an earlier call does not keep a stale
    // value.
    ofn.Flags &= ~OFN_EXTENSIONDIFFERENT;
    if (ofn.lpstrDefExt) {
        std::u16string typed = ext == std::u16string::npos ? u"" : path.substr(ext);
        // The comparison ignores case, so "TXT" typed against lpstrDefExt "txt" is not different.
        if (!platform::EqualsIgnoreCase(std::u16string_view(typed), std::u16string_view(DefaultExtension(ofn))))
            ofn.Flags |= OFN_EXTENSIONDIFFERENT;
    }
    return true;
}

void OnOk(FileDialog& d) {
    const DWORD flags = d.ofn->Flags;
    std::u16string typed = WindowText(GetDlgItem(d.dialog, edt1));
    // Each early return leaves the dialog open for another try.
    if (typed.empty() || HasWildcards(typed)) return;  // a pattern only filters what is shown
    std::u16string path = ValidPathCharacters(typed, false) ? ResolvePath(d.folder, typed) : u"";
    if (path.empty()) {
        Tell(d, typed + u"\nThe file name is not valid.", MB_OK | MB_ICONWARNING);
        return;
    }
    // The folder becomes the new base for relative names, and the field is cleared for a name
    // inside it.
    if (IsFolder(path)) {  // a folder's name enters it
        d.folder = path;
        SetDlgItemTextW(d.dialog, edt1, u"");
        return;
    }
    // A name typed with a trailing dot asks for no extension; path resolution drops the dot,
    // the record shows it as typed.
    std::u16string ext = DefaultExtension(*d.ofn);
    if (typed.back() == u'.' && path.back() != u'.') path += u'.';
    // "report" with lpstrDefExt "txt" becomes "report.txt"; a name that already has an extension
    // is left alone.
    if (ExtensionOffset(path) == std::u16string::npos && !ext.empty()) path += u"." + ext;
    std::u16string name = path.substr(NameOffset(path));
    // With either flag, the containing folder must exist.
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(FolderOf(path))) {
        Tell(d, name + u"\nPath does not exist.\nCheck the path and try again.", MB_OK | MB_ICONWARNING);
        return;
    }
    if ((flags & OFN_FILEMUSTEXIST) && !IsFile(path)) {
        Tell(d, name + u"\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONWARNING);
        return;
    }
    // Answering No keeps the dialog open without filling the record.
    if (d.save && (flags & OFN_OVERWRITEPROMPT) && IsFile(path) &&
        Tell(d, name + u" already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    // A buffer that is too small ends the dialog with 0, so the call returns FALSE with
    // FNERR_BUFFERTOOSMALL set by FillRecord.
    if (!FillRecord(d, path)) {
        EndDialog(d.dialog, 0);
        return;
    }
    // The record is filled before CDN_FILEOK, so the hook sees the chosen name.
    if (Notify(d, CDN_FILEOK)) return;  // the hook keeps the dialog open
    if (!(flags & OFN_NOCHANGEDIR)) {
        KeepLastError keep;
        // The current folder follows the chosen file's folder unless OFN_NOCHANGEDIR is set; the
        // caller's last error is kept.
        SetCurrentDirectoryW(FolderOf(path).c_str());
    }
    EndDialog(d.dialog, 1);
}

INT_PTR CALLBACK FileDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* d = reinterpret_cast<FileDialog*>(lParam);
            d->dialog = dialog;
            // The pointer is stored before the child is made, so that HookDialogProc reaches this
            // data through GetParent.
            SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(d));
            if (!MakeControls(*d) || !MakeChild(*d)) {
                t_error = CDERR_DIALOGFAILURE;
                EndDialog(dialog, -1);
                return FALSE;
            }
            // CDN_INITDONE is sent only after all controls and the child exist.
            Notify(*d, CDN_INITDONE);
            using platform::user::PathDialog;
            // The Cancel is posted rather than sent, so it runs after WM_INITDIALOG returns and
            // ends the dialog with 0.
            if (!platform::user::MarkPathDialog(dialog, d->save ? PathDialog::SaveFile : PathDialog::OpenFile, edt1,
                                                d->filters.empty() ? 0 : cmb1))
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);  // no one to choose
            return TRUE;
        }
        case WM_COMMAND: {
            FileDialog* d = DataOf(dialog);
            // Commands that arrive before WM_INITDIALOG stores the data are left unhandled.
            return d ? OkOrCancel(dialog, wParam, [&] { OnOk(*d); }) : FALSE;
        }
        default: return FALSE;
    }
}

// Checks the record, then runs the dialog.
BOOL RunFileDialog(LPOPENFILENAMEW ofn, bool save) {
    t_error = 0;
    if (!ofn) {
        t_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    // Both the full record size and the older version-400 size are accepted.
    if (ofn->lStructSize != sizeof(OPENFILENAMEW) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W) {
        t_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        t_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
        t_error = CDERR_NOHOOK;
        return FALSE;
    }
    // The template resource is looked up before any window exists; the caller's last error is
    // kept.
    if ((ofn->Flags & OFN_EXPLORER) && (ofn->Flags & OFN_ENABLETEMPLATE)) {
        KeepLastError keep;
        if (!ofn->lpTemplateName || !FindResourceW(ofn->hInstance, ofn->lpTemplateName, RT_DIALOG)) {
            t_error = CDERR_FINDRESFAILURE;
            return FALSE;
        }
    }
    FileDialog d;
    d.ofn = ofn;
    d.save = save;
    if (!ReadFilterList(ofn->lpstrFilter, d.filters)) {
        t_error = CDERR_INITIALIZATION;
        return FALSE;
    }
    std::u16string initial;
    if (!ReadBounded(ofn->lpstrFile, ofn->nMaxFile, initial) || !ValidPathCharacters(initial, true)) {
        t_error = FNERR_INVALIDFILENAME;
        return FALSE;
    }
    // The folder: the initial name's own, else lpstrInitialDir, else the current folder.
    std::u16string current = platform::CurrentDirectory();
    d.folder = current;
    // The current folder is the base; a valid lpstrInitialDir replaces it; the initial name's own
    // folder replaces both. For example, lpstrFile "C:\docs\a.txt" gives folder "C:\docs" and name
    // "a.txt".
    if (ofn->lpstrInitialDir && ofn->lpstrInitialDir[0]) {
        std::u16string folder = ResolvePath(current, ofn->lpstrInitialDir);
        if (!folder.empty() && IsFolder(folder)) d.folder = folder;
    }
    if (size_t nameAt = NameOffset(initial); nameAt > 0) {
        std::u16string folder = ResolvePath(current, FolderOf(initial));
        if (!folder.empty() && IsFolder(folder)) d.folder = folder;
        initial = initial.substr(nameAt);
    }
    d.initialName = initial;
    d.title = ofn->lpstrTitle ? std::u16string(ofn->lpstrTitle) : std::u16string(save ? u"Save As" : u"Open");
    // The outer dialog's size is in dialog units; its controls are placed later in pixels.
    auto t = EmptyDialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, d.title, 280, 130);
    INT_PTR result = DialogBoxIndirectParamW(nullptr, t.data(), ofn->hwndOwner, FileDialogProc,
                                             reinterpret_cast<LPARAM>(&d));
    if (result == -1) {
        // A more specific error already set during WM_INITDIALOG is kept.
        if (t_error == 0) t_error = CDERR_DIALOGFAILURE;
        return FALSE;
    }
    // Only OnOk's successful path ends with 1; Cancel and a buffer that is too small end with 0
    // and give FALSE.
    return result == 1 ? TRUE : FALSE;
}

}  // namespace
}  // namespace platform::comdlg

extern "C" {

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW ofn) { return platform::comdlg::RunFileDialog(ofn, false); }

BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW ofn) { return platform::comdlg::RunFileDialog(ofn, true); }

// The answer describes the last file dialog call made on the calling thread.
DWORD WINAPI CommDlgExtendedError() { return platform::comdlg::t_error; }

}  // extern "C"
