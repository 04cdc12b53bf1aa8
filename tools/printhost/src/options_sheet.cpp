/*
 * Reads a property sheet through window messages: window texts and class names, labels as a person
 * reads them, the tab control's page count and titles, and the combo box that switches a page's
 * embedded dialogs.
 */
#include "options_sheet.h"

#include <algorithm>
#include <cctype>

#include "win/prsht.h"

namespace printhost {

std::u16string WindowText(HWND window) {
    int length = GetWindowTextLengthW(window);
    // One extra character holds the terminator. The string is then cut to what was copied, so a
    // failed call gives an empty string.
    std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    int got = GetWindowTextW(window, reinterpret_cast<LPWSTR>(text.data()), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

std::u16string ClassOf(HWND window) {
    WCHAR name[64] = {};
    int n = GetClassNameW(window, name, 64);
    return std::u16string(reinterpret_cast<const char16_t*>(name), static_cast<size_t>(std::max(n, 0)));
}

bool SameText(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        // Only ASCII is folded: 'A' matches 'a', but other letters must match exactly.
        if (x < 128) x = static_cast<char16_t>(std::tolower(x));
        if (y < 128) y = static_cast<char16_t>(std::tolower(y));
        if (x != y) return false;
    }
    return true;
}

std::u16string Readable(std::u16string text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Example: "&Paper && size:\t" becomes "Paper & size". A lone '&' goes, a doubled one
        // stays once, and trailing blanks and colons go.
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') out.push_back(u'&'), ++i;
            continue;
        }
        out.push_back(text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ? u' ' : text[i]);
    }
    while (!out.empty() && (out.back() == u' ' || out.back() == u':')) out.pop_back();
    size_t start = out.find_first_not_of(u' ');
    return start == std::u16string::npos ? std::u16string() : out.substr(start);
}

int PageCount(HWND sheet) {
    HWND tabs = PropSheet_GetTabControl(sheet);
    return tabs ? static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)) : 1;
}

std::u16string PageTitle(HWND sheet, int index) {
    HWND tabs = PropSheet_GetTabControl(sheet);
    if (!tabs) return {};
    WCHAR title[128] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = title;
    item.cchTextMax = 128;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return Readable(reinterpret_cast<const char16_t*>(title));
}

HWND ChildChooser(HWND page) {
    HWND chooser = GetDlgItem(page, kChildChoiceId);
    // Only a control 202 that is a combo box counts, and only on a page with at least one
    // dialog-class child.
    if (!chooser || !SameText(ClassOf(chooser), u"ComboBox")) return nullptr;
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (ClassOf(c) == u"#32770") return chooser;
    return nullptr;
}

}  // namespace printhost
