// The items of list boxes and combo boxes and the messages both answer the same way.
#include "user/list_items.h"

#include <algorithm>

namespace platform::user {
namespace {

// Only ASCII 'A' to 'Z' are lowered, by adding 32 (so 'Q', 0x51, becomes 'q', 0x71); accented and
// other non-ASCII letters compare unchanged.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Three-way comparison of the folded code units; when one string is a prefix of the other, the
// shorter sorts first, e.g. "ab" against "AbC" matches for two units and then gives -1 because 2 <
// 3.
int CompareFolded(std::u16string_view a, std::u16string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// Aggregate initialisation is positional, so these codes must follow the field order of
// ListMessages exactly; the last value is the error answer.
const ListMessages kListBoxMessages = {
    LB_ADDSTRING, LB_INSERTSTRING,  LB_DELETESTRING, LB_RESETCONTENT, LB_SETCURSEL,       LB_GETCURSEL,
    LB_GETTEXT,   LB_GETTEXTLEN,    LB_GETCOUNT,     LB_GETITEMDATA,  LB_SETITEMDATA,     LB_FINDSTRING,
    LB_FINDSTRINGEXACT, LB_SELECTSTRING, LB_ERR};
// The combo box puts CB_GETLBTEXT and CB_GETLBTEXTLEN in the getText and getTextLen slots.
const ListMessages kComboBoxMessages = {
    CB_ADDSTRING, CB_INSERTSTRING,  CB_DELETESTRING, CB_RESETCONTENT, CB_SETCURSEL,       CB_GETCURSEL,
    CB_GETLBTEXT, CB_GETLBTEXTLEN,  CB_GETCOUNT,     CB_GETITEMDATA,  CB_SETITEMDATA,     CB_FINDSTRING,
    CB_FINDSTRINGEXACT, CB_SELECTSTRING, CB_ERR};

// Unsorted items are appended; sorted ones go after every item that compares equal ignoring case,
// e.g. "BANANA" into apple, Banana, banana, cherry lands at 3. upper_bound assumes the list is
// already in CompareFolded order, which Insert at an arbitrary index can break.
INT ListItems::Add(std::u16string_view text, bool sorted) {
    size_t at = items_.size();
    if (sorted) {
        auto it = std::upper_bound(items_.begin(), items_.end(), text, [](std::u16string_view t, const Item& item) {
            return CompareFolded(t, item.text) < 0;
        });
        at = static_cast<size_t>(it - items_.begin());
    }
    items_.insert(items_.begin() + static_cast<ptrdiff_t>(at), Item{std::u16string(text), 0});
    // Keeps the selection on the same item: a selection at or after the new position moves up one,
    // and -1 stays -1 because at is never negative.
    if (selection >= static_cast<INT>(at)) ++selection;
    return static_cast<INT>(at);
}

// -1 means append; index == Count() is also accepted as an append, while any other negative or
// larger index is refused without changing anything.
INT ListItems::Insert(INT index, std::u16string_view text) {
    if (index == -1) index = Count();
    if (index < 0 || index > Count()) return -1;
    items_.insert(items_.begin() + index, Item{std::u16string(text), 0});
    if (selection >= index) ++selection;
    return index;
}

// Deleting the selected item clears the selection; a selection after it shifts down so it still
// names the same item.
INT ListItems::Delete(INT index) {
    if (!Valid(index)) return -1;
    items_.erase(items_.begin() + index);
    if (selection == index) selection = -1;
    else if (selection > index) --selection;
    return Count();
}

void ListItems::Clear() {
    items_.clear();
    selection = -1;
}

// Each item is visited once, starting after start and wrapping round, so start itself is checked
// last: with 4 items and start 2 the order is 3, 0, 1, 2. An empty text prefix-matches every item,
// so the first item visited is returned.
INT ListItems::Find(INT start, std::u16string_view text, bool exact) const {
    INT count = Count();
    if (count == 0) return -1;
    INT first = (start < 0 || start >= count) ? 0 : start + 1;
    for (INT n = 0; n < count; ++n) {
        INT i = (first + n) % count;
        std::u16string_view item = items_[static_cast<size_t>(i)].text;
        if (exact ? CompareFolded(item, text) == 0
                  : (item.size() >= text.size() && CompareFolded(item.substr(0, text.size()), text) == 0))
            return i;
    }
    return -1;
}

// The message is compared with the set's codes in turn and the first match wins; an unknown
// message returns false and leaves result untouched.
bool HandleListMessage(const ListMessages& set, ListItems& items, bool sorted, UINT message, WPARAM wParam,
                       LPARAM lParam, LRESULT& result) {
    // lParam is read as a zero-terminated wide string only for messages that take text; a zero
    // lParam gives empty text.
    auto text = [&]() -> std::u16string_view {
        return lParam ? std::u16string_view(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string_view();
    };
    // wParam is narrowed to INT, so an all-ones wParam reads as -1, the "end" or "from the first"
    // value for Insert and Find.
    auto index = static_cast<INT>(wParam);
    if (message == set.addString) {
        // Add cannot fail, so the answer is always the new index.
        result = items.Add(text(), sorted);
    } else if (message == set.insertString) {
        INT at = items.Insert(index, text());
        result = at < 0 ? set.error : at;
    } else if (message == set.deleteString) {
        INT left = items.Delete(index);
        result = left < 0 ? set.error : left;
    } else if (message == set.resetContent) {
        items.Clear();
        result = 0;
    } else if (message == set.setCurSel) {
        // An invalid index, -1 included, clears the selection and still answers with the error
        // code.
        if (items.Valid(index)) {
            items.selection = index;
            result = index;
        } else {
            items.selection = -1;
            result = set.error;
        }
    } else if (message == set.getCurSel) {
        result = items.selection >= 0 ? items.selection : set.error;
    } else if (message == set.getText) {
        // No buffer length is passed, so the caller's buffer must hold the getTextLen answer plus
        // one for the terminator.
        if (!items.Valid(index) || !lParam) {
            result = set.error;
        } else {
            const auto& s = items.At(index).text;
            std::copy(s.begin(), s.end(), reinterpret_cast<WCHAR*>(lParam));
            reinterpret_cast<WCHAR*>(lParam)[s.size()] = 0;
            result = static_cast<LRESULT>(s.size());
        }
    } else if (message == set.getTextLen) {
        result = items.Valid(index) ? static_cast<LRESULT>(items.At(index).text.size()) : set.error;
    } else if (message == set.getCount) {
        result = items.Count();
    } else if (message == set.getItemData) {
        result = items.Valid(index) ? static_cast<LRESULT>(items.At(index).data) : set.error;
    } else if (message == set.setItemData) {
        if (items.Valid(index)) {
            items.At(index).data = static_cast<ULONG_PTR>(lParam);
            // The set answer is TRUE rather than the index.
            result = TRUE;
        } else {
            result = set.error;
        }
    } else if (message == set.findString || message == set.findStringExact) {
        // Both find codes share Find; the exact match is chosen by which code arrived.
        INT found = items.Find(index, text(), message == set.findStringExact);
        result = found < 0 ? set.error : found;
    } else if (message == set.selectString) {
        // Selection is by prefix only; when nothing matches, the current selection is kept.
        INT found = items.Find(index, text(), false);
        if (found >= 0) items.selection = found;
        result = found < 0 ? set.error : found;
    } else {
        return false;
    }
    return true;
}

}  // namespace platform::user
