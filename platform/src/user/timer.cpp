// Window timers, driven by the platform clock.
//
// A timer is one per window and id (per thread and id for timers without a window);
// setting it again replaces it and starts its period anew. WM_TIMER is made only when the
// queue has no posted message and no painting to do, and several missed periods make one
// message. Destroying the window drops its timers.
#include <algorithm>

#include "platform/clock.h"
#include "user/user_queue_internal.h"

#define USER_TIMER_MINIMUM 0x0000000Au
#define USER_TIMER_MAXIMUM 0x7FFFFFFFu

namespace platform::user {
namespace {

uint64_t Now() { return platform::CurrentClock().TickMs(); }

bool Admits(HWND filter, HWND hwnd) {
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return hwnd == nullptr;
    return hwnd == filter || IsChild(filter, hwnd);
}

}  // namespace

bool TakeDueTimer(MSG* msg, HWND filter, bool remove) {
    auto& queue = ThisQueue();
    uint64_t now = Now();
    Timer* best = nullptr;
    for (auto& timer : queue.timers) {
        if (timer.due > now || !Admits(filter, timer.hwnd)) continue;
        if (!best || timer.due < best->due) best = &timer;
    }
    if (!best) return false;
    *msg = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), {0, 0}};
    if (remove) best->due = now + best->elapse;
    return true;
}

bool NextTimerDue(uint64_t& due) {
    auto& queue = ThisQueue();
    if (queue.timers.empty()) return false;
    due = std::min_element(queue.timers.begin(), queue.timers.end(),
                           [](const Timer& a, const Timer& b) { return a.due < b.due; })
              ->due;
    return true;
}

void ForgetTimersOf(HWND hwnd) {
    auto& timers = ThisQueue().timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                 timers.end());
}

}  // namespace platform::user

using namespace platform::user;

extern "C" {

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hwnd) {
        auto window = Lookup(hwnd);
        if (!window) return 0;
        if (window->thread != std::this_thread::get_id()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    auto& queue = ThisQueue();
    auto it = std::find_if(queue.timers.begin(), queue.timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (!hwnd && it == queue.timers.end()) {
        // A timer without a window gets a fresh id.
        for (;;) {
            id = queue.nextTimerId++;
            if (queue.nextTimerId > 0x7FFF) queue.nextTimerId = 1;
            if (std::none_of(queue.timers.begin(), queue.timers.end(),
                             [&](const Timer& t) { return !t.hwnd && t.id == id; }))
                break;
        }
    }
    Timer timer{hwnd, id, elapse, proc, Now() + elapse};
    if (it != queue.timers.end()) *it = timer;
    else queue.timers.push_back(timer);
    return hwnd ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
    if (hwnd && !Lookup(hwnd)) return FALSE;
    auto& timers = ThisQueue().timers;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    timers.erase(it);
    return TRUE;
}

}  // extern "C"
