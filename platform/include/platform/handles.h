// The process-wide handle table behind every kernel HANDLE (files, mutexes, mappings,
// processes, tokens, find handles ...). Each object type derives from KernelObject;
// CloseHandle drops the table's reference and the object lives on while other
// references (for example a mapped view) still hold it.
#pragma once

#include <memory>

#include "win/errors.h"
#include "win/types.h"

namespace platform {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // WaitForSingleObject on this object. The default answers WAIT_FAILED with
    // ERROR_INVALID_HANDLE, for objects that cannot be waited on.
    virtual DWORD Wait(DWORD milliseconds);
    // Called by CloseHandle before the table lets go of the object.
    virtual void OnClose() {}
};

// Adds an object; the returned handle is never NULL nor INVALID_HANDLE_VALUE.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or nullptr when the handle is not open.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

// The object behind a handle when it is of type T; otherwise nullptr and
// ERROR_INVALID_HANDLE in the last error.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// Removes a handle; false when it was not open.
bool RemoveHandle(HANDLE handle);

// Number of open handles, for leak checks in tests.
size_t OpenHandleCount();

}  // namespace platform

extern "C" {
BOOL WINAPI CloseHandle(HANDLE handle);
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
}
