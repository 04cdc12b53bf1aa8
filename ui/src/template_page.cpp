// The template folder page: template_folder of the working device mode, the folder dialog
// of the template library and the template check.
#include "template_page.h"

#include <initializer_list>

#include "common/devmode_ops.h"
#include "common/printer_access.h"
#include "page_mechanics.h"
#include "page_notify.h"
#include "template_check.h"

namespace ui {

namespace {

// Field of the first FEATURE_SETTINGS_FOLDER option: the special folder's number.
#define SETTINGS_FOLDER_CSIDL 20

void EnableControls(HWND dialog) {
    // Each of the three controls is enabled on every refresh; a control missing from the dialog
    // template is skipped.
    for (int id : {IDC_TEMPLATE_FOLDER, IDC_TEMPLATE_BROWSE, IDC_TEMPLATE_CHECK})
        if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, TRUE);
}

// Restoring defaults also takes lamitextfile, which this page does not show.
void TakeTemplateDefaults(DriverDevMode* working, const DriverDevMode* defaults) {
    CopyWideBounded(working->priv.template_folder, defaults->priv.template_folder, DEVMODE_TEMPLATE_CHARS);
    CopyWideBounded(working->priv.lamitextfile, defaults->priv.lamitextfile, DEVMODE_LAMITEXT_CHARS);
}

// The folder the dialog starts from: the model's special folder, else none.
void InitialFolder(const PrinterDescription* model, WCHAR (&initial)[MAX_PATH]) {
    // Emptied first so that a model without the option, or with number 0, starts the dialog from
    // no folder.
    initial[0] = 0;
    const OptionNode* o = GetFirstOption(model, FEATURE_SETTINGS_FOLDER);
    const WORD csidl = o ? OptionU16(o, SETTINGS_FOLDER_CSIDL) : 0;
    // After a failed lookup the buffer is emptied again, so no partial path reaches the folder
    // dialog.
    if (csidl != 0 && !SHGetSpecialFolderPathW(nullptr, initial, csidl, FALSE)) initial[0] = 0;
}

void Browse(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    // Without the library's folder dialog the Browse button does nothing; the folder can still be
    // typed.
    if (!context || !context->templateBinding.ZizaSelectFolder) return;
    WCHAR initial[MAX_PATH];
    InitialFolder(context->model, initial);
    WCHAR folder[DEVMODE_TEMPLATE_CHARS] = {};
    GetDlgItemTextW(dialog, IDC_TEMPLATE_FOLDER, folder, DEVMODE_TEMPLATE_CHARS);
    // The edit's current text is the buffer the library fills; when it answers false the edit is
    // left unchanged.
    if (!context->templateBinding.ZizaSelectFolder(dialog, initial, folder)) return;
    folder[DEVMODE_TEMPLATE_CHARS - 1] = 0;  // whatever the library left in the buffer
    // Setting the text sends EN_CHANGE, so a chosen folder marks the page changed through
    // OnTemplateCommand.
    SetDlgItemTextW(dialog, IDC_TEMPLATE_FOLDER, folder);
}

void RunTemplateCheck(HWND dialog) {
    UiContext* context = GetUiContext(dialog);
    if (!context) return;
    SetFocus(GetDlgItem(dialog, IDC_TEMPLATE_CHECK));
    // The check dialog reads the folder from this page's edit through the context, so it checks
    // the typed folder even before it is applied.
    DialogBoxParamW(context->resourceLibrary, MAKEINTRESOURCEW(TEMPLATE_CHECK_DIALOG), dialog, TemplateCheckDialogProc,
                    reinterpret_cast<LPARAM>(context));
}

void OnTemplateCommand(HWND dialog, int id, UINT code) {
    switch (id) {
        case IDC_TEMPLATE_FOLDER:
            if (code == EN_CHANGE) MarkPageChanged(dialog);
            return;
        case IDC_TEMPLATE_BROWSE:
            if (code == BN_CLICKED) Browse(dialog);
            return;
        case IDC_TEMPLATE_CHECK:
            if (code == BN_CLICKED) RunTemplateCheck(dialog);
            return;
        case IDC_RESTORE_DEFAULTS:
            if (code == BN_CLICKED) RestorePageDefaults(dialog, TakeTemplateDefaults, RefreshTemplatePage);
            return;
    }
}

}  // namespace

void RefreshTemplatePage(HWND dialog) {
    const DevModePrivate* priv = GetPagePrivate(dialog);
    if (!priv) return;
    // The device mode may come from a caller without a closing zero in the field.
    WCHAR folder[DEVMODE_TEMPLATE_CHARS];
    CopyWideBounded(folder, priv->template_folder, DEVMODE_TEMPLATE_CHARS);
    WCHAR shown[DEVMODE_TEMPLATE_CHARS] = {};
    GetDlgItemTextW(dialog, IDC_TEMPLATE_FOLDER, shown, DEVMODE_TEMPLATE_CHARS);
    // Text is set only when it differs, so a refresh that changes nothing sends no EN_CHANGE and
    // does not mark the page changed.
    if (lstrcmpW(shown, folder) != 0) SetDlgItemTextW(dialog, IDC_TEMPLATE_FOLDER, folder);
    EnableControls(dialog);
}

void ReadTemplatePage(HWND dialog) {
    DevModePrivate* priv = GetPagePrivate(dialog);
    if (!priv || IsUpdating(dialog)) return;
    WCHAR folder[DEVMODE_TEMPLATE_CHARS] = {};
    GetDlgItemTextW(dialog, IDC_TEMPLATE_FOLDER, folder, DEVMODE_TEMPLATE_CHARS);
    CopyWideBounded(priv->template_folder, folder, DEVMODE_TEMPLATE_CHARS);
}

INT_PTR CALLBACK TemplatePageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            InitPageContext(dialog, lParam, PAGE_SLOT_TEMPLATE, TRUE);
            UiContext* context = GetUiContext(dialog);
            if (!context) return FALSE;
            // The limit leaves one character for the closing zero, so text read back always fits
            // template_folder.
            SendDlgItemMessageW(dialog, IDC_TEMPLATE_FOLDER, EM_LIMITTEXT, DEVMODE_TEMPLATE_CHARS - 1, 0);
            // The edit is filled before ClearUpdating, while the sheet still counts as updating,
            // so ReadTemplatePage reads nothing from it until initialisation ends.
            RefreshTemplatePage(dialog);
            // One binding per sheet; without the library the folder can still be typed.
            if (!context->templateBinding.module) LoadTemplateLibrary(context->printer, &context->templateBinding);
            ClearUpdating(dialog);
            // Marking the slot alive lets a loaded settings file refresh this page; WM_DESTROY
            // clears it again.
            SetPageAlive(PAGE_SLOT_TEMPLATE, TRUE);
            return FALSE;
        }
        case WM_DESTROY:
            // The binding loaded at WM_INITDIALOG is released together with the page.
            if (UiContext* context = GetUiContext(dialog)) FreeTemplateLibrary(&context->templateBinding);
            SetPageAlive(PAGE_SLOT_TEMPLATE, FALSE);
            return FALSE;
        case WM_NOTIFY:
            return AnswerPageNotify(dialog, lParam, RefreshTemplatePage, ReadTemplatePage);
        case WM_COMMAND:
            OnTemplateCommand(dialog, LOWORD(wParam), HIWORD(wParam));
            return FALSE;
    }
    return FALSE;
}

}  // namespace ui
