// Dialogs from templates, modal and modeless, and the dialog data exchange.
#include "framework_internal.h"

using namespace afx_internal;

namespace {

// The dialog procedure of framework dialogs: it binds the dialog to its object at the first
// message and routes everything after through the framework's window procedure; it handles
// nothing itself, so the dialog manager's defaults apply to what the object leaves.
INT_PTR CALLBACK DialogStub(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (CWnd::FromHandlePermanent(hwnd)) return FALSE;
    CWnd* wnd = TakeCreating();
    if (!wnd && message == WM_INITDIALOG) wnd = reinterpret_cast<CDialog*>(lParam);
    auto* dialog = dynamic_cast<CDialog*>(wnd);
    if (!dialog) return FALSE;
    dialog->BindTemplateWindow(hwnd);
    if (message == WM_INITDIALOG) return CWnd::AfxWndProc(hwnd, message, wParam, lParam);
    return FALSE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

void CDialog::BindTemplateWindow(HWND hwnd) { SubclassWindow(hwnd); }

HINSTANCE CDialog::TemplateModule() const { return m_hTemplateModule ? m_hTemplateModule : AfxGetResourceHandle(); }

HWND CDialog::ParentWindow() const {
    if (m_pParentWnd) return m_pParentWnd->m_hWnd;
    CWnd* main = AfxGetMainWnd();
    return main && main != this ? main->m_hWnd : nullptr;
}

INT_PTR CDialog::DoModal() {
    if (m_hWnd) return -1;
    m_bModal = true;
    SetCreating(this);
    INT_PTR result = ::DialogBoxParamW(TemplateModule(), MAKEINTRESOURCEW(m_nIDHelp), ParentWindow(), &DialogStub,
                                       reinterpret_cast<LPARAM>(this));
    TakeCreating();
    m_bModal = false;
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    if (m_hWnd) return FALSE;
    m_nIDHelp = templateId;
    if (parent) m_pParentWnd = parent;
    m_bModal = false;
    SetCreating(this);
    HWND hwnd = ::CreateDialogParamW(TemplateModule(), MAKEINTRESOURCEW(templateId), ParentWindow(), &DialogStub,
                                     reinterpret_cast<LPARAM>(this));
    TakeCreating();
    return hwnd != nullptr && m_hWnd == hwnd;
}

void CDialog::EndDialog(int result) {
    if (!m_hWnd) return;
    // A modeless dialog only hides: its owner destroys it.
    if (!m_bModal) ::ShowWindow(m_hWnd, SW_HIDE);
    ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CWnd::OnCommand(wParam, lParam)) return TRUE;
    if (HIWORD(wParam) != BN_CLICKED) return FALSE;
    switch (LOWORD(wParam)) {
        case IDOK: OnOK(); return TRUE;
        case IDCANCEL: OnCancel(); return TRUE;
        default: return FALSE;
    }
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        Default();
        return OnInitDialog();
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- Data exchange ----

HWND CDataExchange::PrepareCtrl(int id) {
    HWND control = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
    if (!control) m_bFailed = TRUE;
    return control;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    HWND dialog = dx->m_pDlgWnd ? dx->m_pDlgWnd->m_hWnd : nullptr;
    // Bound already to this dialog's control: nothing to do.
    if (control.m_hWnd && ::IsWindow(control.m_hWnd) && ::GetParent(control.m_hWnd) == dialog &&
        ::GetDlgCtrlID(control.m_hWnd) == id)
        return;
    HWND hwnd = dx->PrepareCtrl(id);
    if (hwnd) control.Attach(hwnd);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        int length = ::GetWindowTextLengthW(control);
        LPWSTR buffer = value.GetBuffer(length + 1);
        ::GetWindowTextW(control, buffer, length + 1);
        value.ReleaseBuffer();
    } else {
        ::SetWindowTextW(control, value);
    }
}
