// A temporary machine with an owner window and the scripted user, for the file dialogs; the
// hook writes down what it hears, and everything made is gone again at the end.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialog_baseline.h"
#include "platform/scripted_user.h"
#include "temp_machine.h"
#include "windows.h"

namespace comdlg_test {

using Sequence = std::vector<std::string>;
using platform::user::PathDialog;

constexpr DWORD kSentinelError = 0xDEADBEEF;

// What the hook heard: "WM_INITDIALOG", "CDN_INITDONE", "CDN_FILEOK <lpstrFile>", "WM_DESTROY".
struct HookLog {
    Sequence heard;
    int refuseFileOk = 0;        // CDN_FILEOK refusals still to make
    bool ownerEnabled = true;    // the owner's state when the hook was told CDN_INITDONE
    bool sawRecord = false;      // WM_INITDIALOG carried the caller's record
    bool parentIsDialog = false; // the hook's window is a child of the dialog (hwndFrom)
};
extern HookLog g_hook;
UINT_PTR CALLBACK RecordingHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);

class FileDialogTest : public testing_support::MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A record for a dialog in C:\Work (made), owned by the owner window, with `flags`.
    void Prepare(DWORD flags, const char16_t* initialName = u"");

    std::optional<platform::user::ScriptedUser> user;
    HWND owner = nullptr;
    OPENFILENAMEW ofn{};
    WCHAR file[MAX_PATH]{};
    WCHAR title[MAX_PATH]{};

private:
    std::optional<testing_support::DialogBaseline> baseline;
};

std::u16string Wide(const std::string& text);
std::string Narrow(std::u16string_view text);

}  // namespace comdlg_test
