// The status monitor's main dialog and frame: the dialog polls the printer's status on a
// window timer while the printer has a job, shows the retry and cancel messages and cancels
// the job when the user or the error asks; it stays hidden unless the printer data value
// "debug" is set, when it is a diagnostic view with manual polling buttons. The frame is
// the program's main window and is never shown; closing it ends the program.
#pragma once

#include "afx/afxwin.h"
#include "status_wrapper.h"

constexpr UINT POLLING_TIMER_ID = 5000;
constexpr UINT IDD_STATUS_MONITOR = 5101;
constexpr UINT IDR_MAINFRAME = 5128;
constexpr int IDC_STATUS_CODE = 6005;
constexpr int IDC_START_POLLING = 6006;
constexpr int IDC_END_POLLING = 6008;
constexpr int IDC_GET_STATUS = 6010;
constexpr int IDC_DEVICE_ID = 6019;
constexpr int IDC_GET_DEVICE_ID = 6020;

class CMainWindow;

class CZARNSMDlg : public CDialog {
public:
    explicit CZARNSMDlg(CMainWindow* mainWindow);
    ~CZARNSMDlg() override;

    // One status check; FALSE when the job is gone.
    BOOL CheckStatus(BOOL checkJob);
    INT_PTR ShowRetryMessage(DWORD status);
    INT_PTR ShowCancelMessage(DWORD status);

    void OnStartPolling();
    void OnEndPolling();
    void OnGetStatus();
    void OnGetDeviceId();

    // The printer name of a command line: its first argument, or empty.
    static CString PrinterNameOf(LPCWSTR commandLine);
    // Whether this run opened its status manager (the program's exit code tells it).
    static bool Opened() { return s_opened; }

    CMainWindow* m_pMainWindow = nullptr;
    CPrinterStatusWrapper* m_pWrapper = nullptr;
    DWORD m_debug = 0;
    HMODULE m_hResources = nullptr;
    CString m_printerName;
    LONGLONG m_skipCount = 0;
    CWnd m_startButton, m_endButton, m_statusButton;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR id) override;
    void OnClose() override;
    void OnDestroy() override;
    LRESULT OnPowerBroadcast(WPARAM, LPARAM);

private:
    void SetButtons(BOOL polling);
    void CancelJob();
    template <class Dialog>
    INT_PTR RunMessage(DWORD status, UINT templateId);
    static bool s_opened;

    DECLARE_MESSAGE_MAP()
};

class CMainWindow : public CFrameWnd {
public:
    CMainWindow();
    ~CMainWindow() override;
    CZARNSMDlg* m_pDialog = nullptr;

protected:
    void OnClose() override;
    void PostNcDestroy() override { delete this; }

    DECLARE_MESSAGE_MAP()
};
