/*
 * Runs the status monitor: the frame builds the hidden main dialog, and the dialog reads the
 * printer name from the command line, loads the status manager through the wrapper, reads the
 * printer's "debug" value and starts polling. Each timer tick stops and restarts polling around
 * one CheckStatus. A status of 256 or more becomes a modal retry or cancel message and maybe a job
 * cancel, and a printer without a job closes the program. The test hook logs each result and posts
 * scripted button commands once the dialog is initialised.
 */
#include "monitor_dialog.h"

#include <string>

#include "message_dialogs.h"
#include "platform/text.h"
#include "test_hook.h"

// Set only after the wrapper has loaded and opened the manager, so a run that closed early reports
// false.
bool CZARNSMDlg::s_opened = false;

// ---- the frame ----

BEGIN_MESSAGE_MAP(CMainWindow, CFrameWnd)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CMainWindow::CMainWindow() {
    LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE);
    m_pDialog = new CZARNSMDlg(this);
    // When the dialog's window cannot be created, the frame closes itself, so the program does not
    // run on with no monitor.
    if (!m_hWnd || !m_pDialog->Create(IDD_STATUS_MONITOR, this)) PostMessage(WM_CLOSE);
}

// The frame owns the dialog object. PostNcDestroy deletes the frame, and this destructor deletes
// the dialog with it.
CMainWindow::~CMainWindow() { delete m_pDialog; }

void CMainWindow::OnClose() {
    // The dialog window goes before the frame's own close, so its OnDestroy kills the polling
    // timer while the dialog still exists.
    if (m_pDialog && m_pDialog->m_hWnd) m_pDialog->DestroyWindow();
    CFrameWnd::OnClose();
}

// ---- the main dialog ----

BEGIN_MESSAGE_MAP(CZARNSMDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_COMMAND(IDC_START_POLLING, &CZARNSMDlg::OnStartPolling)
    ON_COMMAND(IDC_END_POLLING, &CZARNSMDlg::OnEndPolling)
    ON_COMMAND(IDC_GET_STATUS, &CZARNSMDlg::OnGetStatus)
    ON_COMMAND(IDC_GET_DEVICE_ID, &CZARNSMDlg::OnGetDeviceId)
    ON_MESSAGE(WM_POWERBROADCAST, &CZARNSMDlg::OnPowerBroadcast)
END_MESSAGE_MAP()

CZARNSMDlg::CZARNSMDlg(CMainWindow* mainWindow) : CDialog(IDD_STATUS_MONITOR), m_pMainWindow(mainWindow) {}

CZARNSMDlg::~CZARNSMDlg() {
    // The status manager is closed and its library unloaded before the resource library goes.
    delete m_pWrapper;
    m_pWrapper = nullptr;
    if (m_hResources) {
        // The framework's resource handle is cleared only while it still names this library, so
        // later resource loads do not point at an unloaded module.
        if (AfxGetResourceHandle() == m_hResources) AfxSetResourceHandle(nullptr);
        FreeLibrary(m_hResources);
    }
    m_hResources = nullptr;
}

void CZARNSMDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_START_POLLING, m_startButton);
    DDX_Control(dx, IDC_END_POLLING, m_endButton);
    DDX_Control(dx, IDC_GET_STATUS, m_statusButton);
}

CString CZARNSMDlg::PrinterNameOf(LPCWSTR commandLine) {
    CString name;
    // A null or empty command line gives an empty name, which makes OnInitDialog close the
    // program.
    if (!commandLine || !*commandLine) return name;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(commandLine, &count);
    if (!args) return name;
    if (count > 0 && args[0]) name = args[0];
    // The array from CommandLineToArgvW must be freed with LocalFree. The name has already been
    // copied into the CString.
    LocalFree(args);
    return name;
}

BOOL CZARNSMDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_printerName = PrinterNameOf(GetCommandLineW());
    // The wrapper is made only when there is a name. Because of the short-circuit in the next
    // test, an empty name never reaches it.
    if (!m_pWrapper && !m_printerName.IsEmpty()) m_pWrapper = new CPrinterStatusWrapper;
    if (m_printerName.IsEmpty() || !m_pWrapper->Load(m_printerName)) {
        PostMessage(WM_CLOSE);
        return FALSE;
    }
    s_opened = true;

    HANDLE printer = m_pWrapper->m_pGetPrinterHandle(m_pWrapper->m_hStatus);
    DWORD value = 0, needed = 0;
    // The value is read into 4 bytes. A missing value, a longer one, or any error leaves 0, which
    // keeps the window hidden.
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"debug"), nullptr, reinterpret_cast<BYTE*>(&value), 4, &needed) !=
        ERROR_SUCCESS)
        value = 0;
    m_debug = value;
    // Any nonzero value shows the diagnostic window. Only the value 1 also makes CheckStatus write
    // each status code into it.
    if (m_debug) {
        ShowWindow(SW_SHOW);
        SetButtons(FALSE);
    } else {
        ShowWindow(SW_HIDE);
    }

    // For a program at "c:\p\abcsm.exe" this loads "c:\p\abcres.dll". When it fails to load, the
    // framework's resource handle is left as it was.
    m_hResources = LoadLibraryW(CPrinterStatusWrapper::SiblingPath(CPrinterStatusWrapper::OwnPath(), u"res.dll").c_str());
    if (m_hResources) AfxSetResourceHandle(m_hResources);

    OnStartPolling();
    // Posted commands run after initialisation returns, in the order the test listed them, with
    // polling already started.
    for (UINT command : monitor_hook::MainCommands()) PostMessage(WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    return TRUE;
}

void CZARNSMDlg::SetButtons(BOOL polling) {
    // While polling, only End is enabled. While stopped, Start and Get Status are enabled.
    if (m_startButton.m_hWnd) m_startButton.EnableWindow(!polling);
    if (m_endButton.m_hWnd) m_endButton.EnableWindow(polling);
    if (m_statusButton.m_hWnd) m_statusButton.EnableWindow(!polling);
}

void CZARNSMDlg::OnOK() {
    // OK, Cancel and Close all post WM_CLOSE to the frame, so the program ends, and the frame's
    // OnClose destroys this dialog.
    if (m_pMainWindow) m_pMainWindow->PostMessage(WM_CLOSE);
    CDialog::OnOK();
}

void CZARNSMDlg::OnCancel() {
    if (m_pMainWindow) m_pMainWindow->PostMessage(WM_CLOSE);
    CDialog::OnCancel();
}

void CZARNSMDlg::OnClose() {
    if (m_pMainWindow) m_pMainWindow->PostMessage(WM_CLOSE);
    Default();
}

void CZARNSMDlg::OnDestroy() {
    Default();
    KillTimer(POLLING_TIMER_ID);
}

// Answers TRUE to every power broadcast, whatever the event.
LRESULT CZARNSMDlg::OnPowerBroadcast(WPARAM, LPARAM) { return TRUE; }

void CZARNSMDlg::OnTimer(UINT_PTR) {
    Default();
    // Stopping first drops any queued ticks, so ticks do not pile up behind a modal message inside
    // CheckStatus. The timer is re-armed only while a job remains.
    OnEndPolling();
    OnStartPolling();
}

void CZARNSMDlg::OnStartPolling() {
    monitor_hook::Log("command start");
    if (!CheckStatus(TRUE)) return;
    const DWORD interval = m_pWrapper->m_pGetPollingInterval(m_pWrapper->m_hStatus);
    // The timer fires at half the manager's interval. For example, 1000 ms (the default for a null
    // handle) gives a tick every 500 ms.
    SetTimer(POLLING_TIMER_ID, interval / 2);
    SetButtons(TRUE);
}

void CZARNSMDlg::OnEndPolling() {
    KillTimer(POLLING_TIMER_ID);
    MSG msg;
    // Drains WM_TIMER messages already queued for this window, so a stale tick cannot restart
    // polling after End.
    while (PeekMessageW(&msg, m_hWnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    SetButtons(FALSE);
}

void CZARNSMDlg::OnGetStatus() {
    // Without the job check, the manual button never closes the program. The logged text is the
    // status box, which is filled only when m_debug is 1.
    CheckStatus(FALSE);
    if (monitor_hook::Logging()) {
        WCHAR text[32] = {};
        GetDlgItemTextW(m_hWnd, IDC_STATUS_CODE, text, 32);
        monitor_hook::Log("status " + platform::ToUtf8(std::u16string(text)));
    }
}

void CZARNSMDlg::OnGetDeviceId() {
    const BYTE* id = m_pWrapper->m_pGetDeviceId(m_pWrapper->m_hStatus);
    CString text;
    if (id) {
        const auto* bytes = reinterpret_cast<const char*>(id);
        // The id is multibyte text in the thread's code page. The first call sizes it including
        // the terminator, and resizing to n - 1 drops that terminator.
        int n = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, -1, nullptr, 0);
        if (n > 0) {
            std::u16string wide(static_cast<size_t>(n), u'\0');
            MultiByteToWideChar(CP_THREAD_ACP, 0, bytes, -1, wide.data(), n);
            wide.resize(static_cast<size_t>(n - 1));
            text = wide;
        }
    }
    // A null id or a failed conversion leaves the text empty. Otherwise each semicolon starts a
    // new line, and the log shows those lines joined by '|'.
    text.Replace(u";", u"\r\n");
    SetDlgItemText(IDC_DEVICE_ID, text);
    if (monitor_hook::Logging()) {
        CString line = text;
        line.Replace(u"\r\n", u"|");
        monitor_hook::Log("deviceid " + platform::ToUtf8(std::u16string(line)));
    }
}

void CZARNSMDlg::CancelJob() {
    m_pWrapper->m_pCancelJob(m_pWrapper->m_hStatus);
    // The next two checks show no message, so an error that lingers while the cancel takes effect
    // is not reported again. The half-second sleep blocks this thread.
    m_skipCount = 2;
    Sleep(500);
}

BOOL CZARNSMDlg::CheckStatus(BOOL checkJob) {
    const PrinterStatusHandle h = m_pWrapper->m_hStatus;
    const DWORD status = m_pWrapper->m_pGetPrinterStatus(h);
    if (m_debug == 1) {
        CString text;
        text.Format(u"%d", static_cast<int>(status));
        SetDlgItemText(IDC_STATUS_CODE, text);
    }
    if (m_skipCount > 0) {
        --m_skipCount;
    } else if (status >= 256) {
        // The manager is told a message is up for as long as the modal dialog runs, and it is
        // cleared whatever the answer.
        m_pWrapper->m_pSetShowMessage(h, TRUE);
        if (m_pWrapper->m_pCanRetryPrinting(h, status)) {
            // When the message may not be displayed, the result stays 1 (IDOK), so the job is kept
            // and printing may retry.
            INT_PTR result = 1;
            if (m_pWrapper->m_pCanDisplayErrorMsg(h, status)) result = ShowRetryMessage(status);
            m_pWrapper->m_pSetShowMessage(h, FALSE);
            if (result == IDCANCEL) CancelJob();
        } else {
            // A status that cannot be retried always cancels the job, whether or not its message
            // could be shown.
            if (m_pWrapper->m_pCanDisplayErrorMsg(h, status)) ShowCancelMessage(status);
            m_pWrapper->m_pSetShowMessage(h, FALSE);
            CancelJob();
        }
    }
    if (!checkJob) return TRUE;
    if (m_pWrapper->m_pIsExistJob(h)) return TRUE;
    // A hidden monitor closes silently. In the diagnostic view the user decides, and answering No
    // leaves the dialog open with polling stopped.
    if (m_debug == 0) {
        PostMessage(WM_CLOSE);
    } else {
        const int answer = AfxMessageBox(u"Job is not exist.\nQuit Status Monitor?", MB_YESNO);
        monitor_hook::Log("box " + std::to_string(answer));
        if (answer == IDYES) PostMessage(WM_CLOSE);
    }
    return FALSE;
}

template <class Dialog>
INT_PTR CZARNSMDlg::RunMessage(DWORD status, UINT templateId) {
    Dialog dialog;
    // Setup passes the status, wrapper and printer name to the dialog before DoModal. The dialog
    // lives on the stack for the whole modal run.
    dialog.Setup(status, m_pWrapper, m_printerName);
    const INT_PTR result = dialog.DoModal();
    monitor_hook::Log("result " + std::to_string(templateId) + " " + std::to_string(result));
    return result;
}

INT_PTR CZARNSMDlg::ShowRetryMessage(DWORD status) {
    // The manager chooses the small or large form again for each message.
    if (m_pWrapper->m_pIsShowSmallWindow(m_pWrapper->m_hStatus))
        return RunMessage<CRetryMessageSDlg>(status, IDD_RETRY_MESSAGE_SMALL);
    return RunMessage<CRetryMessageDlg>(status, IDD_RETRY_MESSAGE);
}

INT_PTR CZARNSMDlg::ShowCancelMessage(DWORD status) {
    if (m_pWrapper->m_pIsShowSmallWindow(m_pWrapper->m_hStatus))
        return RunMessage<CCancelMessageSDlg>(status, IDD_CANCEL_MESSAGE_SMALL);
    return RunMessage<CCancelMessageDlg>(status, IDD_CANCEL_MESSAGE);
}
