/*
 * Message dialogs shown while a printer reports a status, built on a shared base. Setup stores the
 * status, the wrapper and a shortened caption, which OnInitDialog then uses to title and place the
 * window and to start a recheck timer. Each tick asks the wrapper for the printer status again and
 * ends the dialog with IDRETRY once the status differs from the stored one or the job has gone.
 * The retry and cancel dialogs add a warning or error icon; the S variants have none, and
 * CRetryMessageSDlg switches its text to the offline message after five minutes of cooling.
 */
#include "message_dialogs.h"

#include <string>

#include "platform/text.h"
#include "test_hook.h"

namespace {

constexpr DWORD kPrinterStatusOffline = 256;
constexpr DWORD kPrinterStatusCooling = 272;
// Milliseconds, the unit of GetTickCount.
constexpr DWORD kCoolingAsOffline = 300000;  // five minutes

}  // namespace

// ---- the common part ----

BEGIN_MESSAGE_MAP(CMessageDlgBase, CDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CString CMessageDlgBase::CaptionOf(const CString& printerName) {
    // A name of at most kCaptionChars characters is kept whole; a longer one is cut to that many
    // and given three dots.
    if (printerName.GetLength() <= kCaptionChars) return printerName;
    return CString(printerName.Left(kCaptionChars) + CString(u"..."));
}

void CMessageDlgBase::Setup(DWORD status, CPrinterStatusWrapper* wrapper, const CString& printerName) {
    m_status = status;
    m_pWrapper = wrapper;
    m_caption = CaptionOf(printerName);
}

BOOL CMessageDlgBase::OnInitDialog() {
    CDialog::OnInitDialog();
    // Without a wrapper the dialog keeps its template caption and size, and no timer is started,
    // so it never rechecks.
    if (!m_pWrapper) return TRUE;
    SetWindowText(m_caption);
    // Taken before the wrapper repositions the window, so the template size is still known for
    // centring.
    RECT own{};
    GetWindowRect(m_hWnd, &own);
    m_pWrapper->m_pSetMessagePosition(m_pWrapper->m_hStatus, m_hWnd, IDC_MESSAGE_TEXT, IDOK, IDCANCEL);
    // A small window without a layout of its own would be left zero-sized: an invisible
    // modal dialog nobody can answer. It keeps its own rectangle, centred, instead.
    RECT placed{};
    GetWindowRect(m_hWnd, &placed);
    if (placed.right - placed.left <= 0 || placed.bottom - placed.top <= 0) {
        RECT work{};
        if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) GetWindowRect(GetDesktopWindow(), &work);
        const LONG w = own.right - own.left, h = own.bottom - own.top;
        // Centred in the work area: a 400-wide window in a 1920-wide area starting at 0 goes to x
        // = 760.
        MoveWindow(m_hWnd, work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2, w,
                   h, TRUE);
    }
    SetTimer(STATUS_RECHECK_TIMER_ID, STATUS_RECHECK_PERIOD);
    return TRUE;
}

void CMessageDlgBase::SetIcon(LPCWSTR icon) {
    HICON handle = LoadIconW(nullptr, icon);
    SendDlgItemMessageW(m_hWnd, IDC_MESSAGE_ICON, STM_SETICON, reinterpret_cast<WPARAM>(handle), 0);
}

void CMessageDlgBase::SetMessage(DWORD status) {
    LPCWSTR text = m_pWrapper ? m_pWrapper->m_pGetErrorMessage(m_pWrapper->m_hStatus, status) : nullptr;
    SetDlgItemText(IDC_MESSAGE_TEXT, text ? text : u"");
    if (monitor_hook::Logging()) {
        RECT r{};
        GetWindowRect(m_hWnd, &r);
        monitor_hook::Log("dialog " + std::to_string(m_nIDHelp) + " " + std::to_string(status) + " " +
                          std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + " " +
                          platform::ToUtf8(std::u16string(m_caption)) + "|" +
                          platform::ToUtf8(std::u16string(text ? text : u"")));
    }
}

BOOL CMessageDlgBase::Recheck() {
    if (!m_pWrapper) return FALSE;
    // Nothing has changed while the status matches the stored one and the job still exists.
    if (m_pWrapper->m_pGetPrinterStatus(m_pWrapper->m_hStatus) == m_status && !JobGone()) return FALSE;
    KillTimer(STATUS_RECHECK_TIMER_ID);
    EndDialog(IDRETRY);
    return TRUE;
}

BOOL CMessageDlgBase::JobGone() {
    // A wrapper without an m_pIsExistJob function never counts the job as gone.
    return m_pWrapper && m_pWrapper->m_pIsExistJob && !m_pWrapper->m_pIsExistJob(m_pWrapper->m_hStatus);
}

void CMessageDlgBase::EndWhenJobGone() {
    if (!JobGone()) return;
    KillTimer(STATUS_RECHECK_TIMER_ID);
    EndDialog(IDOK);
}

void CMessageDlgBase::OnTimer(UINT_PTR) {
    Recheck();
    Default();
}

// The timer is killed here as well, for dialogs closed by a button rather than by Recheck.
void CMessageDlgBase::OnDestroy() {
    Default();
    KillTimer(STATUS_RECHECK_TIMER_ID);
}

// ---- the retry dialogs ----

BEGIN_MESSAGE_MAP(CRetryMessageDlg, CMessageDlgBase)
    ON_COMMAND(IDRETRY, &CRetryMessageDlg::OnRetry)
END_MESSAGE_MAP()

void CRetryMessageDlg::DoDataExchange(CDataExchange* dx) {
    CMessageDlgBase::DoDataExchange(dx);
    DDX_Control(dx, IDC_MESSAGE_ICON, m_icon);
}

BOOL CRetryMessageDlg::OnInitDialog() {
    CMessageDlgBase::OnInitDialog();
    SetIcon(IDI_WARNING);
    SetMessage(m_status);
    return TRUE;
}

// In this variant the OK button triggers OnRetry.
BEGIN_MESSAGE_MAP(CRetryMessageSDlg, CMessageDlgBase)
    ON_COMMAND(IDOK, &CRetryMessageSDlg::OnRetry)
END_MESSAGE_MAP()

BOOL CRetryMessageSDlg::OnInitDialog() {
    CMessageDlgBase::OnInitDialog();
    SetMessage(m_status);
    if (m_status == kPrinterStatusCooling) {
        m_startTick = GetTickCount();
        m_watchingCooling = true;
    }
    return TRUE;
}

void CRetryMessageSDlg::OnTimer(UINT_PTR id) {
    CMessageDlgBase::OnTimer(id);
    // The time passed is the difference of the 32-bit tick counts, which stays right when
    // the count wraps after 49.7 days.
    if (m_watchingCooling && GetTickCount() - m_startTick > kCoolingAsOffline) {
        // Only the text changes: m_status stays the cooling status, so Recheck still ends the
        // dialog when the printer leaves it.
        SetMessage(kPrinterStatusOffline);
        m_watchingCooling = false;
    }
}

// ---- the cancel dialogs ----

void CCancelMessageDlg::DoDataExchange(CDataExchange* dx) {
    CMessageDlgBase::DoDataExchange(dx);
    DDX_Control(dx, IDC_MESSAGE_ICON, m_icon);
}

BOOL CCancelMessageDlg::OnInitDialog() {
    CMessageDlgBase::OnInitDialog();
    SetIcon(IDI_ERROR);
    SetMessage(m_status);
    return TRUE;
}

BOOL CCancelMessageSDlg::OnInitDialog() {
    CMessageDlgBase::OnInitDialog();
    SetMessage(m_status);
    return TRUE;
}
