// The list of the system's window classes.
#include "user/system_classes.h"

namespace platform::user {

std::vector<SystemClass> SystemClassList() {
    // The dialog class keeps the dialog manager's slots and the dialog's own extra bytes.
    constexpr INT kDialogExtra = DLGWINDOWEXTRA > DWLP_USER + static_cast<INT>(sizeof(LONG_PTR))
                                     ? DLGWINDOWEXTRA
                                     : DWLP_USER + static_cast<INT>(sizeof(LONG_PTR));
    return {
        {u"#32770", DefDlgProcW, CS_DBLCLKS | CS_SAVEBITS, kDialogExtra, 0x8002},
        {WC_BUTTONW, ButtonProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
        {WC_EDITW, EditProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
        {WC_STATICW, StaticProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
        {WC_LISTBOXW, ListBoxProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
        {WC_COMBOBOXW, ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
        {WC_SCROLLBARW, ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
    };
}

}  // namespace platform::user
