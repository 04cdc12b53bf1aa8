// The process's standard streams as file handles. Each is made once, over a duplicate of
// the host stream kept away from descriptors 0-2, and lives as long as the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "files_internal.h"
#include "platform/handles.h"
#include "windows.h"

namespace platform::core {
namespace {

HANDLE MakeStdHandle(int stream) {
    struct stat st {};
    if (::fstat(stream, &st) != 0) return nullptr;
    int fd = ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    const DWORD access = stream == 0 ? GENERIC_READ : GENERIC_WRITE;
    return platform::InsertHandle(std::make_shared<FileObject>(fd, std::filesystem::path(), access,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, KeyOf(st), false));
}

}  // namespace
}  // namespace platform::core

extern "C" HANDLE WINAPI GetStdHandle(DWORD standardHandle) {
    using namespace platform::core;

    int stream;
    if (standardHandle == STD_INPUT_HANDLE) stream = 0;
    else if (standardHandle == STD_OUTPUT_HANDLE) stream = 1;
    else if (standardHandle == STD_ERROR_HANDLE) stream = 2;
    else {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    static std::mutex lock;
    static HANDLE handles[3] = {};
    std::lock_guard<std::mutex> hold(lock);
    if (!handles[stream] || handles[stream] == INVALID_HANDLE_VALUE) handles[stream] = MakeStdHandle(stream);
    return handles[stream];
}
