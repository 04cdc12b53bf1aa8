#include "dialog_fixture.h"

#include "platform/text.h"

namespace comdlg_test {

// A hook procedure gets no pointer to the fixture, so its record lives in a global. SetUp resets
// it for each test.
HookLog g_hook;

std::u16string Wide(const std::string& text) { return platform::ToUtf16(text); }
std::string Narrow(std::u16string_view text) { return platform::ToUtf8(text); }

UINT_PTR CALLBACK RecordingHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* ofn = reinterpret_cast<OPENFILENAMEW*>(lParam);
            g_hook.heard.push_back("WM_INITDIALOG");
            // This is true only when lParam points at a record whose lCustData is the 0x5EED that
            // Prepare stores.
            g_hook.sawRecord = ofn && ofn->lCustData == 0x5EED;
            SetWindowLongPtrW(hook, DWLP_USER, lParam);
            return 0;
        }
        case WM_NOTIFY: {
            auto* n = reinterpret_cast<OFNOTIFYW*>(lParam);
            // This is recomputed on every notification, so the last one decides. The sender must
            // be the hook's parent and must contain the edt1 control.
            g_hook.parentIsDialog = n->hdr.hwndFrom == GetParent(hook) && GetDlgItem(n->hdr.hwndFrom, edt1) != nullptr;
            if (n->hdr.code == CDN_INITDONE) {
                g_hook.heard.push_back("CDN_INITDONE");
                // This is taken at CDN_INITDONE, while the dialog is running; the tests expect the
                // owner to be disabled at that point.
                g_hook.ownerEnabled = IsWindowEnabled(n->lpOFN->hwndOwner) != FALSE;
            } else if (n->hdr.code == CDN_FILEOK) {
                g_hook.heard.push_back("CDN_FILEOK " + Narrow(n->lpOFN->lpstrFile));
                // Writing 1 into DWLP_MSGRESULT rejects the chosen name and keeps the dialog open.
                // The counter goes down each time, so a value of 1 refuses only the first
                // CDN_FILEOK.
                if (g_hook.refuseFileOk > 0) {
                    --g_hook.refuseFileOk;
                    SetWindowLongPtrW(hook, DWLP_MSGRESULT, 1);
                }
            } else {
                g_hook.heard.push_back("WM_NOTIFY " + std::to_string(static_cast<int>(n->hdr.code)));
            }
            // Returning 1 marks the notification as handled, which makes the dialog take the
            // DWLP_MSGRESULT value set above.
            return 1;
        }
        case WM_DESTROY: g_hook.heard.push_back("WM_DESTROY"); return 0;
        default: return 0;
    }
}

void FileDialogTest::SetUp() {
    // The reset clears heard, the refusal count and the flags, so nothing left by an earlier test
    // can leak in.
    g_hook = HookLog{};
    SetCurrentDirectoryW(u"C:\\");
    CreateDirectoryW(u"C:\\Work", nullptr);
    // The warm-up runs one open dialog with a 4-character name buffer, cancelled by its own
    // scripted user, which is separate from the test's user.
    baseline.emplace([] {
        platform::user::ScriptedUser warmUser;
        warmUser.CancelPathDialog(PathDialog::OpenFile);
        WCHAR name[4] = {};
        OPENFILENAMEW warm{};
        warm.lStructSize = sizeof(warm);
        warm.lpstrFile = name;
        warm.nMaxFile = 4;
        GetOpenFileNameW(&warm);
    });
    owner = baseline->Owner();
    // Any complaint from the scripted user becomes a failure of the running test.
    user.emplace([](const std::string& m) { ADD_FAILURE() << "scripted user: " << m; });
}

void FileDialogTest::TearDown() {
    user.reset();
    baseline->ExpectBack();
    SetCurrentDirectoryW(u"C:\\");
}

void FileDialogTest::Prepare(DWORD flags, const char16_t* initialName) {
    // The record is zeroed first, so fields set by an earlier case, such as lpstrDefExt,
    // lpstrTitle or nMaxFile, do not survive into the next dialog.
    ofn = OPENFILENAMEW{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    // The literal ends with an explicit \0 and an implicit one, which gives the double zero that
    // ends the list of three description/pattern pairs. Index 1 selects "Settings (*.KTF)".
    ofn.lpstrFilter = u"Settings (*.KTF)\0*.KTF\0Text (*.txt)\0*.txt\0All files\0*.*\0";
    ofn.nFilterIndex = 1;
    std::u16string initial(initialName);
    // The initial name is copied into the fixture's file buffer and followed by its zero, so an
    // empty initialName leaves file[0] at 0.
    std::copy(initial.begin(), initial.end(), file);
    file[initial.size()] = 0;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = MAX_PATH;
    ofn.lpstrInitialDir = u"C:\\Work";
    ofn.Flags = flags;
    // 0x5EED is the value RecordingHook compares with at WM_INITDIALOG to set sawRecord.
    ofn.lCustData = 0x5EED;
    ofn.lpfnHook = RecordingHook;
}

}  // namespace comdlg_test
