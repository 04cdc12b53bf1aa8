/*
 * Keeps a process-wide table from numeric handle values to shared kernel objects, guarded by one
 * mutex. InsertHandle gives out values from 0x100 upward in steps of four. LookupHandle hands back
 * a shared owner, RemoveHandle erases the entry and then calls OnClose, and CloseHandle and
 * WaitForSingleObject are the Windows entry points built on these.
 */
#include "platform/handles.h"

#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// One mutex guards both the map and `next`. `next` only increases, so a closed handle's value is
// not given to a later object.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 0x100;
};

HandleTable& Table() {
    static auto* table = new HandleTable;  // never destroyed: handles may be closed during exit
    return *table;
}

}  // namespace

// The default for objects that cannot be waited on.
DWORD KernelObject::Wait(DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    auto& table = Table();
    std::lock_guard guard(table.lock);
    uintptr_t value = table.next;
    table.next += 4;  // handle values are multiples of four, as on Windows
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    auto& table = Table();
    std::lock_guard guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    // The returned shared_ptr keeps the object alive after the lock is released, even if it is
    // closed meanwhile.
    return it == table.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> object;
    {
        auto& table = Table();
        std::lock_guard guard(table.lock);
        auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == table.objects.end()) return false;
        // Moved out so that OnClose runs on an object no longer reachable through the table.
        object = std::move(it->second);
        table.objects.erase(it);
    }
    object->OnClose();  // outside the table lock: closing may take other locks
    return true;
}

size_t OpenHandleCount() {
    auto& table = Table();
    std::lock_guard guard(table.lock);
    return table.objects.size();
}

}  // namespace platform

extern "C" BOOL WINAPI CloseHandle(HANDLE handle) {
    // The pseudo-handles of the current process (-1) and thread (-2) need no closing.
    auto value = reinterpret_cast<intptr_t>(handle);
    if (value == -1 || value == -2) return TRUE;
    // A value never inserted or already closed fails here.
    if (!platform::RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto object = platform::LookupHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // How the wait works and what it returns is left to the object's Wait override.
    return object->Wait(milliseconds);
}
