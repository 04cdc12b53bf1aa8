// The status monitor's message dialogs: a retry dialog when printing can go on once the
// error is cleared, a cancel dialog when the job has to be cancelled, each in a large and a
// small form. Their templates and texts come from the outside resource library; the status
// manager places them. The retry dialogs read the status every five seconds and close
// themselves (as a retry) once it changed; every one of them closes itself once the printer
// has no job any more.
#pragma once

#include "afx/afxwin.h"
#include "status_wrapper.h"

constexpr UINT IDD_RETRY_MESSAGE = 5101;
constexpr UINT IDD_RETRY_MESSAGE_SMALL = 5102;
constexpr UINT IDD_CANCEL_MESSAGE = 5103;
constexpr UINT IDD_CANCEL_MESSAGE_SMALL = 5104;
constexpr UINT STATUS_RECHECK_TIMER_ID = 5001;
constexpr UINT STATUS_RECHECK_PERIOD = 5000;
constexpr int IDC_MESSAGE_TEXT = 358;
constexpr int IDC_MESSAGE_ICON = 6019;
constexpr int kCaptionChars = 26;

class CMessageDlgBase : public CDialog {
public:
    explicit CMessageDlgBase(UINT templateId) : CDialog(templateId) {}

    void Setup(DWORD status, CPrinterStatusWrapper* wrapper, const CString& printerName);
    // The caption of a printer name: at most 26 characters, a longer one cut and ended by "...".
    static CString CaptionOf(const CString& printerName);

    DWORD m_status = 0;
    CPrinterStatusWrapper* m_pWrapper = nullptr;
    CString m_caption;

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    // Ends the dialog as a retry when the status is no longer the one shown, or when no job
    // is left (the job ended, or the printer or its machine went): nothing is left to retry
    // and nobody may be there to answer. TRUE then.
    BOOL Recheck();
    // Whether the printer has no job any more.
    BOOL JobGone();
    // Ends a cancel message once no job is left to cancel.
    void EndWhenJobGone();
    void SetIcon(LPCWSTR icon);
    void SetMessage(DWORD status);

    DECLARE_MESSAGE_MAP()
};

class CRetryMessageDlg : public CMessageDlgBase {
public:
    CRetryMessageDlg() : CMessageDlgBase(IDD_RETRY_MESSAGE) {}
    void OnRetry() { EndDialog(IDRETRY); }
    CWnd m_icon;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};

class CRetryMessageSDlg : public CMessageDlgBase {
public:
    CRetryMessageSDlg() : CMessageDlgBase(IDD_RETRY_MESSAGE_SMALL) {}
    void OnRetry() { EndDialog(IDRETRY); }
    // A cooling message is watched from the tick it was shown at; after five minutes it is
    // shown as the offline message, once. Any tick count may be the start, 0 included.
    bool m_watchingCooling = false;
    DWORD m_startTick = 0;

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id) override;

    DECLARE_MESSAGE_MAP()
};

class CCancelMessageDlg : public CMessageDlgBase {
public:
    CCancelMessageDlg() : CMessageDlgBase(IDD_CANCEL_MESSAGE) {}
    CWnd m_icon;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // The job is cancelled whatever the answer: the status is not re-checked, but a message
    // about a job that is gone closes itself.
    void OnTimer(UINT_PTR) override {
        EndWhenJobGone();
        Default();
    }
};

class CCancelMessageSDlg : public CMessageDlgBase {
public:
    CCancelMessageSDlg() : CMessageDlgBase(IDD_CANCEL_MESSAGE_SMALL) {}

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR) override {
        EndWhenJobGone();
        Default();
    }
};
