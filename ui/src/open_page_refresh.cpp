// The pages' refresh operations by slot.
#include "open_page_refresh.h"

#include "main_page.h"
#include "page_mechanics.h"
#include "setting_lock_page.h"
#include "template_page.h"

namespace ui {

// Pages that come with their own files; a page that is not part of the library has no
// refresh, and its slot is passed over.
__attribute__((weak, visibility("hidden"))) void RefreshLayoutPage(HWND dialog);
__attribute__((weak, visibility("hidden"))) void ShowTonePageValues(HWND dialog);

namespace {

RefreshPage SlotRefresh(int slot) {
    switch (slot) {
        case PAGE_SLOT_MAIN: return MainPageRefresh;
        case PAGE_SLOT_LAYOUT: return RefreshLayoutPage;
        case PAGE_SLOT_TEMPLATE: return RefreshTemplatePage;
        case PAGE_SLOT_TONE: return ShowTonePageValues;
        case PAGE_SLOT_SETTING_LOCK: return RefreshSettingLockPage;
    }
    return nullptr;
}

}  // namespace

BOOL RefreshOpenPage(UiContext* context, int slot) {
    if (!IsUiContextValid(context) || slot < 0 || slot >= UI_PAGE_SLOTS || !IsPageAlive(slot)) return FALSE;
    // The alive flags are shared by every sheet of the process; the window must be this
    // sheet's page, still there.
    HWND window = context->pageWindow[slot];
    if (!window || !IsWindow(window) || GetUiContext(window) != context) return FALSE;
    const RefreshPage refresh = SlotRefresh(slot);
    if (!refresh) return FALSE;
    refresh(window);
    return TRUE;
}

}  // namespace ui
