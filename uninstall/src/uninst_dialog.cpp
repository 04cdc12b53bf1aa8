/*
 * Shows the uninstaller's question dialog with the model's display name filled into its texts; on
 * Yes it runs the removal sequence and reports each stop in a message box. RunRemoval checks
 * rights and any attached printer before touching anything. It then deletes the printers before
 * their driver, and the driver before its language monitor and INF files, and offers a restart
 * last. Each message box passes through the test hook before it opens and is logged after it
 * closes.
 */
#include "uninst_dialog.h"

#include <cstring>

#include "checks.h"
#include "removal.h"
#include "test_hook.h"

// Window messages the platform does not name (yet); the values are Windows' own.
#ifndef WM_QUERYDRAGICON
#define WM_QUERYDRAGICON 0x0037
#endif
#ifndef WM_SETICON
#define WM_SETICON 0x0080
#endif
#ifndef ICON_SMALL
#define ICON_SMALL 0
#define ICON_BIG 1
#endif

namespace {

std::string LoadText(UINT id) {
    char text[1024] = {};
    // A missing string resource gives an empty text, and a longer one is cut to fit the
    // 1024-character buffer.
    return LoadStringA(AfxGetResourceHandle(), id, text, sizeof text) > 0 ? std::string(text) : std::string();
}

// Sets the text of control `id` of `dialog`.
void SetItemText(HWND dialog, int id, const std::string& text) {
    ::SetWindowTextA(::GetDlgItem(dialog, id), text.c_str());
}

// Turns on the shutdown privilege of the process's token and asks for the restart; whether
// the request succeeds is not checked.
void Restart() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // The privilege is enabled only when its value is found, but the restart is requested
        // either way.
        if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        CloseHandle(token);
    }
    ExitWindowsEx(EWX_REBOOT, 0);
}

bool NtAboveVersion5() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // A major version above 5 on the NT platform chooses the driver-store path in RunRemoval.
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 5;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDLGinstDlg, CDialog)
    ON_COMMAND(IDC_YES, &CDLGinstDlg::OnYes)
    ON_COMMAND(IDCANCEL, &CDLGinstDlg::OnNo)
    ON_MESSAGE(WM_SYSCOMMAND, &CDLGinstDlg::OnSysCommand)
    ON_MESSAGE(WM_PAINT, &CDLGinstDlg::OnPaint)
    ON_MESSAGE(WM_QUERYDRAGICON, &CDLGinstDlg::OnQueryDragIcon)
END_MESSAGE_MAP()

CDLGinstDlg::CDLGinstDlg(const char* displayName, const char* infName, CWnd* parent)
    : CDialog(IDD_DLGINST_DIALOG, parent), DisplayName(displayName), InfName(infName) {
    m_hIcon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

// A program's own icon is the program's to free (only the system's icons are shared).
CDLGinstDlg::~CDLGinstDlg() {
    if (m_hIcon) DestroyIcon(m_hIcon);
}

std::string CDLGinstDlg::Text(UINT id) const {
    std::string text = LoadText(id);
    // After each replacement the search resumes past the inserted name, so a %s inside the name is
    // not replaced again. For example, "Remove %s?" with the name "X1" becomes "Remove X1?".
    for (size_t at = 0; (at = text.find("%s", at)) != std::string::npos; at += DisplayName.size())
        text.replace(at, 2, DisplayName);
    return text;
}

BOOL CDLGinstDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The about box joins the system menu (its command reaches OnSysCommand).
    const std::string about = LoadText(IDS_ABOUTBOX);
    if (HMENU menu = ::GetSystemMenu(m_hWnd, FALSE); menu && !about.empty()) {
        ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(menu, MF_STRING, IDM_ABOUTBOX, about.c_str());
    }
    const std::string title = Text(IDS_TITLE);
    ::SetWindowTextA(m_hWnd, title.c_str());
    SetItemText(m_hWnd, IDC_MESSAGE, Text(IDS_QUESTION));
    // One icon handle serves both sizes; the destructor frees it.
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    uninstall_hook::Log("dialog " + title);
    return TRUE;
}

int CDLGinstDlg::Message(UINT textId, UINT captionId, UINT type) {
    const std::string text = Text(textId), caption = Text(captionId);
    uninstall_hook::BeforeMessageBox(text, caption, type);
    const int answer = ::MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), type);
    // Line breaks become '|' so that each box takes exactly one log line.
    std::string oneLine = text;
    for (char& c : oneLine)
        if (c == '\n') c = '|';
    uninstall_hook::Log("box " + std::to_string(textId) + " " + caption + ": " + oneLine + " -> " +
                        std::to_string(answer));
    return answer;
}

void CDLGinstDlg::OnYes() {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_YES), FALSE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), FALSE);
    SetItemText(m_hWnd, IDC_MESSAGE, Text(IDS_UNINSTALLING));
    RunRemoval();
    // The dialog closes after the removal whatever the outcome, including an early return with an
    // error box.
    CDialog::OnCancel();
}

void CDLGinstDlg::RunRemoval() {
    if (!uninstall::IsLoggedOnUserAdmin()) {
        Message(IDS_NOT_ADMIN, IDS_SETUP_ERROR, MB_ICONERROR);
        return;
    }
    if (uninstall::IsPrinterConnected(HardwareId)) {
        Message(IDS_CONNECTED, IDS_SETUP_ERROR, MB_ICONERROR);
        return;
    }
    switch (uninstall::DeletePrintersUsingDriver(DisplayName.c_str())) {
        case uninstall::PrintersResult::JobsQueued:
            Message(IDS_IN_USE, IDS_SETUP_ERROR, MB_ICONERROR);
            return;
        case uninstall::PrintersResult::JobsUnknown:
            Message(IDS_JOBS_UNLISTED, IDS_SETUP_ERROR, MB_ICONERROR);
            return;
        case uninstall::PrintersResult::Deleted: break;
    }
    // The extended call also deletes the driver's files; the plain call is tried only when it
    // fails, and both failing is reported as in use.
    if (!DeletePrinterDriverExA(nullptr, Environment, DisplayName.c_str(), DPD_DELETE_ALL_FILES, 0) &&
        !DeletePrinterDriverA(nullptr, Environment, DisplayName.c_str())) {
        Message(IDS_IN_USE, IDS_SETUP_ERROR, MB_ICONERROR);
        return;
    }
    // The monitor is removed only after the driver is gone, and its result is not checked.
    uninstall::DeleteLanguageMonitor(Environment, DisplayName.c_str());
    // Neither INF removal's result affects what follows: the restart question is asked in both
    // cases.
    if (NtAboveVersion5())
        uninstall::DeleteDriverPackages(InfName.c_str());
    else
        uninstall::DeleteOemInfFiles(InfName.c_str());
    // Only a Yes answer restarts the machine.
    if (Message(IDS_RESTART, IDS_SYSTEM_CHANGE, MB_ICONQUESTION | MB_YESNO) == IDYES) Restart();
}

void CDLGinstDlg::OnNo() { CDialog::OnCancel(); }

LRESULT CDLGinstDlg::OnSysCommand(WPARAM command, LPARAM lParam) {
    // The low four bits of a system command are reserved for the system, so they are masked off
    // before the comparison.
    if ((command & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
        return 0;
    }
    return DefWindowProc(WM_SYSCOMMAND, command, lParam);
}

// Minimised, the dialog shows its icon in the middle of what is left of it.
LRESULT CDLGinstDlg::OnPaint(WPARAM, LPARAM) {
    if (!::IsIconic(m_hWnd)) return Default();
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // The +1 rounds an odd remainder up: a client 33 pixels wide with a 32-pixel icon gives x = 1.
    const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

// Windows uses this handle as the drag image of the minimised dialog; the dialog keeps owning it.
LRESULT CDLGinstDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }
