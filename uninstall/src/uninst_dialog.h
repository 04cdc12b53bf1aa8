// The uninstaller's main dialog (template 102): asks whether to remove the model's driver
// and, on "Yes", runs the removal; and its about box (template 100).
#pragma once

#include <string>

#include "afx/afxwin.h"
#include "model_table.h"

// Resource ids of the program.
enum : UINT {
    IDD_ABOUTBOX = 100,
    IDS_ABOUTBOX = 101,
    IDD_DLGINST_DIALOG = 102,
    IDS_UNINSTALLING = 103,
    IDS_SETUP_ERROR = 104,
    IDS_NOT_ADMIN = 105,
    IDS_CONNECTED = 106,
    IDS_RESTART = 107,
    IDS_IN_USE = 108,
    IDS_SYSTEM_CHANGE = 109,
    IDS_TITLE = 114,
    IDS_QUESTION = 115,
    IDS_JOBS_UNLISTED = 116,
    IDR_MAINFRAME = 128,
    IDM_ABOUTBOX = 0x0010,  // the about box's system menu command
    IDC_YES = 1001,
    IDC_MESSAGE = 1003,
};

class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};

class CDLGinstDlg : public CDialog {
public:
    CDLGinstDlg(const char* displayName, const char* infName, CWnd* parent = nullptr);
    ~CDLGinstDlg() override;
    CDLGinstDlg(const CDLGinstDlg&) = delete;
    CDLGinstDlg& operator=(const CDLGinstDlg&) = delete;

    std::string DisplayName;
    std::string InfName;
    char Environment[64] = {};
    char DisplayNameCopy[100] = {};
    char HardwareId[64] = {};

    BOOL OnInitDialog() override;
    void OnYes();
    void OnNo();
    LRESULT OnSysCommand(WPARAM command, LPARAM lParam);
    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnQueryDragIcon(WPARAM wParam, LPARAM lParam);

    // String `id` of the program with every "%s" replaced by the model's display name.
    std::string Text(UINT id) const;

private:
    void RunRemoval();
    int Message(UINT textId, UINT captionId, UINT type);
    HICON m_hIcon = nullptr;

    DECLARE_MESSAGE_MAP()
};
