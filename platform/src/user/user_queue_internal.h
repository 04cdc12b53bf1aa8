// Between the message queue, the timers and the modal loops.
#pragma once

#include "user/user_internal.h"

#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif

namespace platform::user {

// Runs when the thread's queue has nothing to deliver; answers true when it did something
// (queued input, ended a loop) so that the queue is looked at again. Null unless the
// scripted user is installed.
using IdleHook = bool (*)();
extern IdleHook g_idleHook;

std::shared_ptr<Queue> QueueOf(std::thread::id thread);

// A due timer of this thread as a WM_TIMER message; with remove the timer starts its next
// period from now (several missed periods make one message).
bool TakeDueTimer(MSG* msg, HWND filter, bool remove);
// The earliest due time of this thread's timers; false when it has none.
bool NextTimerDue(uint64_t& due);

// GetMessageW's loop: false at WM_QUIT.
bool GetNextMessage(MSG* msg, HWND filter, UINT min, UINT max);

}  // namespace platform::user
