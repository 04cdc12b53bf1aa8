// The common property sheet interface: CommonPropertySheetUIW and its ComPropSheet callback.
//
// The caller's PFNPROPSHEETUI function is the root of a tree of groups. At
// PROPSHEETUI_REASON_INIT a group adds pages (CPSFUNC_ADD_HPROPSHEETPAGE,
// CPSFUNC_ADD_PROPSHEETPAGEW) and further groups (CPSFUNC_ADD_PFNPROPSHEETUIW, whose own
// INIT runs at once); a group whose INIT answers below 1 is discarded with everything it
// added. The pages of the whole tree, in the order they were added, become one modal
// property sheet. CPSFUNC_SET_RESULT (from a page, at any time) hands a result to the
// groups from the page's own up to the root, until one answers below 1. At the end every
// group that initialised hears PROPSHEETUI_REASON_DESTROY, inner groups first, and the
// root's Result is the caller's *pResult.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "comctl/property_sheet_internal.h"
#include "platform/property_sheet.h"
#include "win/compstui.h"

namespace platform::compstui {
namespace {

// Groups adding groups may nest this deep.
constexpr size_t kDeepestNesting = 16;
constexpr DWORD kLargestPageDescription = 64 * 1024;

struct Node {
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    // A group: its function and the PROPSHEETUI_INFO it is called with.
    PFNPROPSHEETUI pfn = nullptr;
    PROPSHEETUI_INFO info{};
    bool initialised = false;
    // A page: its handle until the sheet takes it.
    HPROPSHEETPAGE page = nullptr;
};

std::mutex g_nodesLock;
std::unordered_set<Node*> g_nodes;

LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);

HANDLE HandleOf(Node* node) { return static_cast<HANDLE>(node); }

Node* NodeOf(HANDLE handle) {
    auto* node = static_cast<Node*>(handle);
    std::lock_guard lock(g_nodesLock);
    return node && g_nodes.count(node) ? node : nullptr;
}

Node* AddNode(Node* parent) {
    auto node = std::make_unique<Node>();
    node->parent = parent;
    Node* raw = node.get();
    if (parent) parent->children.push_back(std::move(node));
    else node.release();
    std::lock_guard lock(g_nodesLock);
    g_nodes.insert(raw);
    return raw;
}

size_t Depth(const Node* node) {
    size_t depth = 0;
    for (; node; node = node->parent) ++depth;
    return depth;
}

// Calls a group's function for `reason`; a call made while another of its calls runs
// leaves the outer call's Reason as it found it.
LONG Call(Node& group, WORD reason, LPARAM lParam) {
    WORD outer = group.info.Reason;
    group.info.Reason = reason;
    LONG answer = group.pfn(&group.info, lParam);
    group.info.Reason = outer;
    return answer;
}

// Tells the groups below `node` (inner groups first) and then `node` itself that the sheet
// is gone; pages not handed to a sheet are destroyed.
void Teardown(Node& node, LPARAM closedByUser, bool destroyNode) {
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) Teardown(**it, closedByUser, true);
    if (node.page) DestroyPropertySheetPage(node.page);
    node.page = nullptr;
    if (destroyNode && node.pfn && node.initialised) Call(node, PROPSHEETUI_REASON_DESTROY, closedByUser);
    std::lock_guard lock(g_nodesLock);
    for (auto& child : node.children) g_nodes.erase(child.get());
}

void Forget(Node* node) {
    {
        std::lock_guard lock(g_nodesLock);
        g_nodes.erase(node);
    }
    if (Node* parent = node->parent) {
        auto& siblings = parent->children;
        siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == node; }),
                       siblings.end());
    } else {
        delete node;
    }
}

// A group of `parent` (or the root) whose INIT has run; null when it answered below 1, in
// which case what it added is gone (the root is kept for its Result).
Node* AddGroup(Node* parent, PFNPROPSHEETUI pfn, LPARAM lParam) {
    Node* group = AddNode(parent);
    group->pfn = pfn;
    group->info.cbSize = sizeof(PROPSHEETUI_INFO);
    group->info.Version = PROPSHEETUI_INFO_VERSION;
    group->info.Flags = PSUIINFO_UNICODE;
    group->info.Reason = PROPSHEETUI_REASON_INIT;
    group->info.hComPropSheet = HandleOf(group);
    group->info.pfnComPropSheet = ComPropSheet;
    group->info.lParamInit = lParam;
    if (Call(*group, PROPSHEETUI_REASON_INIT, lParam) >= 1) {
        group->initialised = true;
        return group;
    }
    Teardown(*group, 0, false);
    group->children.clear();
    if (parent) Forget(group);
    return parent ? nullptr : group;
}

LONG_PTR AddPage(Node& group, HPROPSHEETPAGE page) {
    Node* node = AddNode(&group);
    node->page = page;
    return reinterpret_cast<LONG_PTR>(HandleOf(node));
}

// CPSFUNC_ADD_PROPSHEETPAGEW: the description with a PSPINFO after it.
LONG_PTR AddDescribedPage(Node& group, const PROPSHEETPAGEW* description) {
    if (!description || description->dwSize < PROPSHEETPAGEW_V1_SIZE ||
        description->dwSize > kLargestPageDescription) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t at = (description->dwSize + alignof(PSPINFO) - 1) / alignof(PSPINFO) * alignof(PSPINFO);
    std::vector<std::byte> bytes(std::max(at + sizeof(PSPINFO), sizeof(PROPSHEETPAGEW) + sizeof(PSPINFO)));
    std::memcpy(bytes.data(), description, description->dwSize);
    auto* copy = reinterpret_cast<PROPSHEETPAGEW*>(bytes.data());
    at = std::max(at, sizeof(PROPSHEETPAGEW));
    copy->dwSize = static_cast<DWORD>(at + sizeof(PSPINFO));
    Node* node = AddNode(&group);
    PSPINFO info{};
    info.cbSize = sizeof(PSPINFO);
    info.hComPropSheet = HandleOf(&group);
    info.hCPSUIPage = HandleOf(node);
    info.pfnComPropSheet = ComPropSheet;
    std::memcpy(bytes.data() + at, &info, sizeof(info));
    node->page = CreatePropertySheetPageW(copy);
    if (!node->page) {
        Forget(node);
        return 0;
    }
    return reinterpret_cast<LONG_PTR>(HandleOf(node));
}

LONG_PTR SetResult(Node& group, HANDLE target, LRESULT result) {
    Node* node = target ? NodeOf(target) : &group;
    if (!node) return -1;
    SETRESULT_INFO info{};
    info.cbSize = sizeof(SETRESULT_INFO);
    info.hSetResult = HandleOf(node);
    info.Result = result;
    LONG_PTR called = 0;
    for (Node* at = node; at; at = at->parent) {
        if (!at->pfn) continue;  // a page; groups still in their INIT hear it too
        ++called;
        if (Call(*at, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&info)) < 1) break;
    }
    return called;
}

void CollectPages(Node& node, std::vector<HPROPSHEETPAGE>& pages) {
    for (auto& child : node.children) {
        if (child->page) pages.push_back(child->page);
        CollectPages(*child, pages);
    }
}

LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
    Node* group = NodeOf(hComPropSheet);
    if (!group || !group->pfn) {
        SetLastError(ERROR_INVALID_HANDLE);
        return function == CPSFUNC_SET_RESULT ? -1 : 0;
    }
    switch (function) {
        case CPSFUNC_ADD_HPROPSHEETPAGE: {
            auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
            return platform::comctl::PageOf(page) ? AddPage(*group, page) : 0;
        }
        case CPSFUNC_ADD_PROPSHEETPAGEW:
            return AddDescribedPage(*group, reinterpret_cast<const PROPSHEETPAGEW*>(lParam1));
        case CPSFUNC_ADD_PFNPROPSHEETUIW: {
            auto pfn = reinterpret_cast<PFNPROPSHEETUI>(lParam1);
            if (!pfn || Depth(group) >= kDeepestNesting) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            return reinterpret_cast<LONG_PTR>(HandleOf(AddGroup(group, pfn, lParam2)));
        }
        case CPSFUNC_GET_PAGECOUNT: {
            std::vector<HPROPSHEETPAGE> pages;
            CollectPages(*group, pages);
            return static_cast<LONG_PTR>(pages.size());
        }
        case CPSFUNC_SET_RESULT: return SetResult(*group, reinterpret_cast<HANDLE>(lParam1), lParam2);
        default: return ERR_CPSUI_FUNCTION_NOT_IMPLEMENTED;
    }
}

// Ends a run: every group hears DESTROY (inner first), the tree goes, and the root's
// Result reaches the caller. The last error of the run is kept.
void Finish(Node* root, LPARAM closedByUser, LPDWORD pResult) {
    DWORD error = GetLastError();
    Teardown(*root, closedByUser, true);
    if (pResult) *pResult = static_cast<DWORD>(root->info.Result);
    Forget(root);
    SetLastError(error);
}

}  // namespace

namespace testing {

size_t LiveSheetNodes() {
    std::lock_guard lock(g_nodesLock);
    return g_nodes.size();
}

}  // namespace testing
}  // namespace platform::compstui

extern "C" {

LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult) {
    using namespace platform::compstui;
    if (!pfnPropSheetUI) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERR_CPSUI_INVALID_PDATA;
    }
    Node* root = AddGroup(nullptr, pfnPropSheetUI, lParam);
    if (!root->initialised) {
        Finish(root, 0, pResult);
        return CPSUI_CANCEL;
    }
    std::vector<HPROPSHEETPAGE> pages;
    CollectPages(*root, pages);
    if (pages.empty() || pages.size() > MAXPROPPAGES) {
        Finish(root, 0, pResult);
        return pages.empty() ? ERR_CPSUI_NO_PROPSHEETPAGE : ERR_CPSUI_TOO_MANY_PROPSHEETPAGES;
    }
    PROPSHEETUI_INFO_HEADER info{};
    info.cbSize = sizeof(info);
    info.hWndParent = hWndOwner;
    Call(*root, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&info));
    // The pages go to the sheet, which destroys them.
    pages.clear();
    CollectPages(*root, pages);
    std::vector<Node*> stack{root};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        node->page = nullptr;
        for (auto& child : node->children) stack.push_back(child.get());
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    header.dwFlags = ((info.Flags & PSUIHDRF_NOAPPLYNOW) ? PSH_NOAPPLYNOW : 0u) |
                     ((info.Flags & PSUIHDRF_PROPTITLE) ? PSH_PROPTITLE : 0u);
    header.hwndParent = info.hWndParent;
    header.hInstance = info.hInst;
    header.pszCaption = info.pTitle;
    header.nPages = static_cast<UINT>(pages.size());
    header.phpage = pages.data();
    INT_PTR shown = PropertySheetW(&header);
    Finish(root, shown >= 0 ? 1 : 0, pResult);
    if (shown < 0) return ERR_CPSUI_GETLASTERROR;
    if (shown == ID_PSREBOOTSYSTEM) return CPSUI_REBOOTSYSTEM;
    if (shown == ID_PSRESTARTWINDOWS) return CPSUI_RESTARTWINDOWS;
    return CPSUI_OK;
}

}  // extern "C"
