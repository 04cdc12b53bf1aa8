// The pages' refresh operations by slot.
#include "open_page_refresh.h"

#include "image_page.h"
#include "layout_page.h"
#include "main_page.h"
#include "message_page.h"
#include "page_mechanics.h"
#include "setting_lock_page.h"
#include "template_page.h"
#include "tone_page.h"

namespace ui {

namespace {

RefreshPage SlotRefresh(int slot) {
    switch (slot) {
        case PAGE_SLOT_MAIN: return MainPageRefresh;
        case PAGE_SLOT_IMAGE: return ShowImagePageValues;
        case PAGE_SLOT_MESSAGE: return RefreshMessagePage;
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
