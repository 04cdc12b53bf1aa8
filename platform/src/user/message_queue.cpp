// The per-thread message queue: sending, posting, retrieving and dispatching messages.
//
// Retrieval order: posted messages (in posting order), WM_QUIT once the posted messages
// are gone, WM_PAINT for a window of the thread that has an update region, then WM_TIMER
// for a timer that is due. When nothing is there the thread runs the idle hook (the
// scripted user of the tests) and otherwise waits: for a timer under the virtual clock by
// moving virtual time, else for a post from another thread or a timer's due time.
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"
#include "user/user_internal.h"
#include "user/user_queue_internal.h"

namespace platform::user {
namespace {

// A queue is reached from other threads through this map; the shared_ptr keeps it alive while a
// poster holds it.
struct Registry {
    std::mutex lock;
    std::map<std::thread::id, std::shared_ptr<Queue>> queues;
};

Registry& TheRegistry() {
    // Heap-allocated and never deleted, so it stays usable during static destruction.
    static auto* registry = new Registry;
    return *registry;
}

bool InRange(UINT message, UINT min, UINT max) {
    // min and max both zero means no range filter.
    if (min == 0 && max == 0) return true;
    return message >= min && message <= max;
}

bool WindowMatches(HWND filter, HWND target) {
    if (!filter) return true;
    // A filter of -1 admits only messages without a window; any other filter admits the window and
    // its descendants.
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return target == nullptr;
    return target == filter || IsChild(filter, target);
}

DWORD NowTick() { return static_cast<DWORD>(platform::CurrentClock().TickMs()); }

// A window of this thread with an update region, visible, that the filter admits.
HWND FindPaintable(HWND filter) {
    auto self = std::this_thread::get_id();
    for (auto& window : AllWindows()) {
        // Windows are checked in AllWindows order and the first match wins; windows being
        // destroyed are skipped.
        if (window->thread != self || !window->dirty || window->destroying) continue;
        if (!IsWindowVisible(window->handle)) continue;
        if (!WindowMatches(filter, window->handle)) continue;
        return window->handle;
    }
    return nullptr;
}

// One attempt to take a message; false when none is there.
bool TakeMessage(MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
    auto& queue = ThisQueue();
    {
        std::lock_guard guard(queue.lock);
        // The first admitted posted message is taken and the rest keep their order; a peek copies
        // it without erasing.
        for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
            if (!InRange(it->message, min, max) || !WindowMatches(filter, it->hwnd)) continue;
            *msg = *it;
            if (remove) queue.posted.erase(it);
            queue.lastMessageTime = msg->time;
            return true;
        }
        // WM_QUIT ignores the window and range filters.
        if (queue.quitPosted) {
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0, NowTick(), {0, 0}};
            if (remove) queue.quitPosted = false;
            return true;
        }
    }
    // The dirty flag is not cleared here, so WM_PAINT keeps coming until the window's update
    // region is cleared.
    if (InRange(WM_PAINT, min, max)) {
        if (HWND hwnd = FindPaintable(filter)) {
            *msg = MSG{hwnd, WM_PAINT, 0, 0, NowTick(), {0, 0}};
            return true;
        }
    }
    if (InRange(WM_TIMER, min, max) && TakeDueTimer(msg, filter, remove)) return true;
    return false;
}

// Waits for something to arrive: a post from another thread, or time moving on to the
// next timer.
void WaitForInput() {
    auto& queue = ThisQueue();
    uint64_t due = 0;
    bool haveTimer = NextTimerDue(due);
    // Under the virtual clock nothing sleeps: time moves toward the next due timer (not earlier
    // than now) or 1000 ms ahead.
    if (platform::IsClockVirtual()) {
        uint64_t now = platform::CurrentClock().TickMs();
        platform::AdvanceVirtualTimeToward(haveTimer ? std::max(due, now) : now + 1000);
        return;
    }
    std::unique_lock guard(queue.lock);
    // Checked under the lock, so a post made before the wait cannot be missed.
    if (!queue.posted.empty() || queue.quitPosted) return;
    uint64_t now = platform::CurrentClock().TickMs();
    // Due 1250 at now 1200 waits 50 ms; without a timer, and in every case, the wait is capped at
    // 100 ms so timers and the loop are rechecked.
    uint64_t wait = haveTimer ? (due > now ? due - now : 0) : 100;
    queue.arrived.wait_for(guard, std::chrono::milliseconds(std::min<uint64_t>(wait, 100)));
}

bool PostTo(const std::shared_ptr<Queue>& queue, const MSG& msg) {
    {
        std::lock_guard guard(queue->lock);
        queue->posted.push_back(msg);
    }
    // Notified after the lock is released, so the woken thread can take it at once.
    queue->arrived.notify_all();
    return true;
}

}  // namespace

IdleHook g_idleHook = nullptr;

Queue& ThisQueue() {
    // The first call on a thread creates and registers its queue; the thread_local and the
    // registry each hold a reference.
    thread_local std::shared_ptr<Queue> mine = [] {
        auto queue = std::make_shared<Queue>();
        auto& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        registry.queues[std::this_thread::get_id()] = queue;
        return queue;
    }();
    return *mine;
}

std::shared_ptr<Queue> QueueOf(std::thread::id thread) {
    auto& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto it = registry.queues.find(thread);
    return it == registry.queues.end() ? nullptr : it->second;
}

// Only the calling thread's posted messages are removed.
void ForgetQueuedFor(HWND hwnd) {
    auto& queue = ThisQueue();
    std::lock_guard guard(queue.lock);
    auto& posted = queue.posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                 posted.end());
}

// A null proc is replaced by the window's own procedure; sendDepth counts the procedure calls
// nested on this thread.
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!proc) {
        auto window = Find(hwnd);
        if (!window) return 0;
        proc = window->proc;
    }
    auto& queue = ThisQueue();
    ++queue.sendDepth;
    LRESULT result = proc(hwnd, message, wParam, lParam);
    --queue.sendDepth;
    return result;
}

bool GetNextMessage(MSG* msg, HWND filter, UINT min, UINT max) {
    for (;;) {
        // False only for WM_QUIT, which ends a GetMessage loop.
        if (TakeMessage(msg, filter, min, max, true)) return msg->message != WM_QUIT;
        if (g_idleHook && g_idleHook()) {
            // What the hook did may have ended the caller's loop: let it look.
            *msg = MSG{nullptr, WM_NULL, 0, 0, NowTick(), {0, 0}};
            return true;
        }
        WaitForInput();
    }
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    return CallProc(proc, hwnd, message, wParam, lParam);
}

// Sent messages call the procedure directly on the calling thread, whichever thread owns the
// window.
LRESULT WINAPI SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto window = Lookup(hwnd);
    if (!window) return 0;
    return CallProc(window->proc, hwnd, message, wParam, lParam);
}

BOOL WINAPI PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Queue> queue;
    if (hwnd) {
        auto window = Lookup(hwnd);
        if (!window) return FALSE;
        queue = QueueOf(window->thread);
    } else {
        // ThisQueue is called first so the calling thread's queue is registered before QueueOf
        // looks it up.
        ThisQueue();
        queue = QueueOf(std::this_thread::get_id());
    }
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return PostTo(queue, MSG{hwnd, message, wParam, lParam, NowTick(), {0, 0}}) ? TRUE : FALSE;
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& registry = TheRegistry();
    std::shared_ptr<Queue> target;
    {
        std::lock_guard guard(registry.lock);
        for (auto& [id, queue] : registry.queues)
            if ((static_cast<DWORD>(std::hash<std::thread::id>{}(id) & 0x7FFFFFFF) | 1) == threadId) target = queue;
    }
    if (!target) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostTo(target, MSG{nullptr, message, wParam, lParam, NowTick(), {0, 0}}) ? TRUE : FALSE;
}

void WINAPI PostQuitMessage(INT exitCode) {
    auto& queue = ThisQueue();
    {
        std::lock_guard guard(queue.lock);
        // WM_QUIT is a flag rather than a queued message; a second call just replaces the exit
        // code.
        queue.quitPosted = true;
        queue.quitCode = exitCode;
    }
    queue.arrived.notify_all();
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The -1 filter is accepted; an unknown window fails with -1.
    if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !Lookup(hwnd)) return -1;
    return GetNextMessage(msg, hwnd, filterMin, filterMax) ? TRUE : FALSE;
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !Lookup(hwnd)) return FALSE;
    return TakeMessage(msg, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI WaitMessage() {
    MSG msg;
    // Peeks without removing and returns as soon as anything, WM_PAINT or a due timer included,
    // could be retrieved.
    while (!TakeMessage(&msg, nullptr, 0, 0, false)) {
        if (g_idleHook && g_idleHook()) continue;
        WaitForInput();
    }
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_KEYUP &&
        msg->message != WM_SYSKEYUP)
        return FALSE;
    // Only WM_KEYDOWN produces WM_CHAR: digits, space, backspace, enter, escape and tab map to
    // themselves and letters to lower case whatever the shift state ('Q' gives 'q'); the posted
    // character arrives after messages already queued.
    if (msg->message == WM_KEYDOWN) {
        WPARAM vk = msg->wParam;
        WCHAR ch = 0;
        if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE ||
            vk == VK_TAB)
            ch = static_cast<WCHAR>(vk);
        else if (vk >= 'A' && vk <= 'Z')
            ch = static_cast<WCHAR>(vk - 'A' + 'a');
        if (ch) PostMessageW(msg->hwnd, WM_CHAR, ch, msg->lParam);
    }
    return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A timer message with a callback in lParam calls it directly, even without a window, passing
    // the current tick as the time.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        if (msg->hwnd && !Lookup(msg->hwnd)) return 0;
        proc(msg->hwnd, WM_TIMER, msg->wParam, NowTick());
        return 0;
    }
    if (!msg->hwnd) return 0;
    auto window = Lookup(msg->hwnd);
    if (!window) return 0;
    ThisQueue().lastMessageTime = msg->time;
    return CallProc(window->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Always FALSE, since sends here are direct calls on the caller's thread.
BOOL WINAPI InSendMessage() { return FALSE; }

DWORD WINAPI GetMessageTime() { return ThisQueue().lastMessageTime; }

}  // extern "C"
