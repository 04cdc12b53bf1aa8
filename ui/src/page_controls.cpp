// Control operations shared by the layout and message pages.
#include "page_controls.h"

namespace ui {

namespace {

// Room for one combo item's text including its terminator, so a name copied in below is cut after
// 127 characters.
#define CHOICE_TEXT_CHARS 128

}  // namespace

void ShowPageControl(HWND dialog, int id, bool shown) {
    if (HWND item = GetDlgItem(dialog, id)) ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
}

void EnablePageControl(HWND dialog, int id, bool enabled) {
    if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, enabled ? TRUE : FALSE);
}

void CheckPageControl(HWND dialog, int id, bool checked) {
    if (GetDlgItem(dialog, id)) CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

// No presence check is needed here, since any answer other than BST_CHECKED reads as unchecked.
bool IsPageControlChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void RedrawPageControl(HWND dialog, int id) {
    if (HWND item = GetDlgItem(dialog, id)) InvalidateRect(item, nullptr, TRUE);
}

void FillFeatureCombo(HWND dialog, const UiContext* context, int id, FeatureId feature, size_t labelOffset,
                      bool optionAsData) {
    HWND combo = GetDlgItem(dialog, id);
    if (!combo) return;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    WCHAR text[CHOICE_TEXT_CHARS];
    for (const OptionNode* o = GetFirstOption(context->model, feature); o; o = NextOption(o)) {
        const WORD stringId = OptionU16(o, labelOffset);
        text[0] = 0;
        // The option's own name is used when it has no string id or the library has no such
        // string; the copy stops one slot short of the buffer so the text is always terminated.
        if (stringId == 0 || LoadStringW(context->resourceLibrary, stringId, text, CHOICE_TEXT_CHARS) <= 0) {
            const WCHAR* name = OptionName(o);
            int i = 0;
            for (; name && name[i] && i < CHOICE_TEXT_CHARS - 1; ++i) text[i] = name[i];
            text[i] = 0;
        }
        const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        // An item the combo could not add gets no item data, and the loop goes on with the next
        // option.
        if (index == CB_ERR || index == CB_ERRSPACE) continue;
        // Reading the selection back therefore yields either the option node itself or only its
        // 16-bit value.
        const LPARAM data =
            optionAsData ? reinterpret_cast<LPARAM>(o) : static_cast<LPARAM>(OptionU16(o, OPT_CHOICE_VALUE));
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
    }
}

}  // namespace ui
