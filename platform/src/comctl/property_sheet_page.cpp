// Property sheet pages: CreatePropertySheetPageW, DestroyPropertySheetPage and the making of
// a page's window from its template.
//
// A page is only a description until the sheet shows it. Its callback (PSP_USECALLBACK)
// hears PSPCB_ADDREF when the page is made, PSPCB_CREATE just before its window is made and
// PSPCB_RELEASE when the page is destroyed; PSP_USEREFPARENT counts the page in the caller's
// counter for as long as it lives.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "comctl/comctl_internal.h"
#include "comctl/property_sheet_internal.h"
#include "platform/property_sheet.h"
#include "user/dialog_internal.h"

namespace platform::comctl {
namespace {

// The largest description accepted: the structure with room for what callers append to it.
constexpr DWORD kLargestPageDescription = 64 * 1024;
// Without a size (PSP_DLGINDIRECT) a template is read at most this far.
constexpr size_t kUnsizedTemplateLimit = 64 * 1024;

// The lock guards g_pages, the set of every page made by CreatePropertySheetPageW and not yet
// destroyed; a handle counts as a page only while its address is in the set.
std::mutex g_pagesLock;
std::unordered_set<PropertySheetPage*> g_pages;

// A pointer to text counts as a name; null and a resource number made with MAKEINTRESOURCE do not,
// and must never be read as a string.
bool IsName(LPCWSTR name) { return name && !IS_INTRESOURCE(name); }

// The styles a page keeps: those of a child dialog inside the sheet.
constexpr DWORD kFrameStyles = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                               WS_VISIBLE | DS_MODALFRAME | DS_CENTER | DS_SYSMODAL;

}  // namespace

// The handle is the page's address, but it is dereferenced only once it is found in the set, so a
// destroyed or unknown handle gives ERROR_INVALID_HANDLE instead.
PropertySheetPage* PageOf(HPROPSHEETPAGE handle) {
    auto* page = reinterpret_cast<PropertySheetPage*>(handle);
    std::lock_guard lock(g_pagesLock);
    if (!page || !g_pages.count(page)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return page;
}

// A PSP_DLGINDIRECT template lies in memory with no size, so parsing is bounded by
// kUnsizedTemplateLimit; otherwise it is found as an RT_DIALOG resource of hInstance and its
// resource size bounds the parse. A failed FindResourceW returns false with its own last error
// left as it is.
bool ReadPageTemplate(PropertySheetPage& page, platform::user::DialogTemplate& out) {
    PROPSHEETPAGEW* d = page.Description();
    const void* bytes = nullptr;
    size_t size = 0;
    if (d->dwFlags & PSP_DLGINDIRECT) {
        bytes = d->pResource;
        size = kUnsizedTemplateLimit;
    } else {
        if (!d->pszTemplate) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return false;
        }
        HRSRC resource = FindResourceW(d->hInstance, d->pszTemplate, RT_DIALOG);
        if (!resource) return false;
        bytes = LockResource(LoadResource(d->hInstance, resource));
        size = SizeofResource(d->hInstance, resource);
    }
    if (!bytes || !platform::user::ParseDialogTemplate(bytes, size, out)) {
        SetLastError(ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

// For a title given as a resource number, e.g. MAKEINTRESOURCE(12), string 12 of hInstance is
// loaded into a 256-character buffer; a failed load gives zero characters and so an empty title.
std::u16string PageTitle(PropertySheetPage& page, const platform::user::DialogTemplate& pageTemplate) {
    PROPSHEETPAGEW* d = page.Description();
    if (!(d->dwFlags & PSP_USETITLE) || !d->pszTitle) return pageTemplate.title;
    if (IsName(d->pszTitle)) return d->pszTitle;
    WCHAR text[256];
    INT n = LoadStringW(d->hInstance, static_cast<UINT>(reinterpret_cast<uintptr_t>(d->pszTitle)), text, 256);
    return std::u16string(text, static_cast<size_t>(std::max(n, 0)));
}

HWND CreatePageWindow(PropertySheetPage& page, HWND sheet) {
    PROPSHEETPAGEW* d = page.Description();
    // PSPCB_CREATE is asked before the template is read; a zero answer ends here with
    // ERROR_CANCELLED and no window.
    if ((d->dwFlags & PSP_USECALLBACK) && d->pfnCallback && !d->pfnCallback(nullptr, PSPCB_CREATE, d)) {
        SetLastError(ERROR_CANCELLED);
        return nullptr;
    }
    platform::user::DialogTemplate t;
    if (!ReadPageTemplate(page, t)) return nullptr;
    // The page loses its frame styles and becomes a DS_CONTROL child, WS_EX_CONTROLPARENT lets
    // dialog navigation move into its controls, and its menu is dropped because a child window has
    // none.
    t.style = (t.style & ~kFrameStyles) | WS_CHILD | DS_CONTROL;
    t.exStyle |= WS_EX_CONTROLPARENT;
    t.menu = {};
    std::vector<BYTE> bytes = WriteDialogTemplate(t);
    // Only a template loaded by resource number passes that number on; an in-memory or named
    // template passes 0.
    WORD number = !(d->dwFlags & PSP_DLGINDIRECT) && !IsName(d->pszTemplate)
                      ? static_cast<WORD>(reinterpret_cast<uintptr_t>(d->pszTemplate))
                      : 0;
    // The LPARAM is the page's own stored copy of the description, not the caller's structure.
    return platform::user::CreateDialogFromTemplate(d->hInstance, bytes.data(), bytes.size(), sheet, d->pfnDlgProc,
                                                    reinterpret_cast<LPARAM>(d), false, number);
}

namespace testing {

size_t LivePropertySheetPages() {
    std::lock_guard lock(g_pagesLock);
    return g_pages.size();
}

}  // namespace testing
}  // namespace platform::comctl

using platform::comctl::PropertySheetPage;

extern "C" {

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW description) {
    // Rejected with ERROR_INVALID_PARAMETER: no description, a dwSize below the first version's
    // size or above 64 KiB, and PSP_DLGINDIRECT without a template.
    if (!description || description->dwSize < PROPSHEETPAGEW_V1_SIZE ||
        description->dwSize > platform::comctl::kLargestPageDescription ||
        ((description->dwFlags & PSP_DLGINDIRECT) && !description->pResource)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto page = std::make_unique<PropertySheetPage>();
    // The copy is at least a full PROPSHEETPAGEW, zero-filled, so fields past a short caller's
    // dwSize read as zero; a larger dwSize keeps the caller's extra bytes.
    page->bytes.assign(std::max<size_t>(description->dwSize, sizeof(PROPSHEETPAGEW)), std::byte{0});
    std::memcpy(page->bytes.data(), description, description->dwSize);
    PROPSHEETPAGEW* d = page->Description();
    if (d->dwSize < PROPSHEETPAGEW_V3_SIZE) d->hActCtx = nullptr;
    // Names are copied into the page and the description points at the copies, which live as long
    // as the page, so the caller's strings need not outlive this call; resource numbers are kept
    // as they are.
    if (!(d->dwFlags & PSP_DLGINDIRECT) && platform::comctl::IsName(d->pszTemplate)) {
        page->templateName = d->pszTemplate;
        d->pszTemplate = page->templateName.c_str();
    }
    if ((d->dwFlags & PSP_USETITLE) && platform::comctl::IsName(d->pszTitle)) {
        page->title = d->pszTitle;
        d->pszTitle = page->title.c_str();
    }
    // The counter and PSPCB_ADDREF both happen before the page is registered;
    // DestroyPropertySheetPage undoes them.
    if ((d->dwFlags & PSP_USEREFPARENT) && d->pcRefParent) ++*d->pcRefParent;
    if ((d->dwFlags & PSP_USECALLBACK) && d->pfnCallback) d->pfnCallback(nullptr, PSPCB_ADDREF, d);
    PropertySheetPage* raw = page.release();
    std::lock_guard lock(platform::comctl::g_pagesLock);
    platform::comctl::g_pages.insert(raw);
    return reinterpret_cast<HPROPSHEETPAGE>(raw);
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE handle) {
    auto* page = reinterpret_cast<PropertySheetPage*>(handle);
    {
        std::lock_guard lock(platform::comctl::g_pagesLock);
        // Erasing under the lock means a second destroy of the same handle fails, so the callback
        // and the counter are released once.
        if (!page || !platform::comctl::g_pages.erase(page)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    // The page is freed on return, after the callback and the counter, because the description
    // lives inside the page's bytes.
    std::unique_ptr<PropertySheetPage> owned(page);
    PROPSHEETPAGEW* d = page->Description();
    if ((d->dwFlags & PSP_USECALLBACK) && d->pfnCallback) d->pfnCallback(nullptr, PSPCB_RELEASE, d);
    if ((d->dwFlags & PSP_USEREFPARENT) && d->pcRefParent) --*d->pcRefParent;
    return TRUE;
}

}  // extern "C"
