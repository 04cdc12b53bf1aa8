// The items of a list box or of a combo box's list: text, item data and the selection.
#pragma once

#include <string>
#include <vector>

#include "win/user.h"

namespace platform::user {

class ListItems {
public:
    struct Item {
        std::u16string text;
        ULONG_PTR data = 0;
    };

    // The index of the new item; sorted lists insert in order (without regard to case).
    INT Add(std::u16string_view text, bool sorted);
    // At index (-1: at the end); -1 when the index is past the end.
    INT Insert(INT index, std::u16string_view text);
    // The count left, or -1 for a bad index.
    INT Delete(INT index);
    void Clear();
    INT Count() const { return static_cast<INT>(items_.size()); }
    bool Valid(INT index) const { return index >= 0 && index < Count(); }
    const Item& At(INT index) const { return items_[static_cast<size_t>(index)]; }
    Item& At(INT index) { return items_[static_cast<size_t>(index)]; }

    // Searches from the item after `start` (-1: from the first), wrapping around; -1 when
    // nothing matches. Exact or prefix, without regard to case.
    INT Find(INT start, std::u16string_view text, bool exact) const;

    INT selection = -1;

private:
    std::vector<Item> items_;
};

// A user's choice of an item (the scripted user's click or key): selects it and sends the
// notification of the control (CBN_SELCHANGE; LBN_SELCHANGE with LBS_NOTIFY).
constexpr UINT kUserChooseItem = 0x7FF0;

// The shared handling of the list messages; `lb` tells LB_ from CB_ codes apart.
struct ListMessages {
    UINT addString, insertString, deleteString, resetContent, setCurSel, getCurSel, getText, getTextLen, getCount,
        getItemData, setItemData, findString, findStringExact, selectString;
    LRESULT error;
};
extern const ListMessages kListBoxMessages;
extern const ListMessages kComboBoxMessages;

// True when message is one of the set's; the answer in result. The selection changes
// without a notification.
bool HandleListMessage(const ListMessages& set, ListItems& items, bool sorted, UINT message, WPARAM wParam,
                       LPARAM lParam, LRESULT& result);

}  // namespace platform::user
