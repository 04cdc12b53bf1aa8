// Recorded pixels in an unnamed file (see pixel_file.h).
#include "pixel_file.h"

#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "platform/machine.h"
#include "spool/spool_folder.h"
#include "win/errors.h"

namespace platform::gdi {

namespace {

// The process's spare file, with its view; fd -1 when there is none. `owner` is the process
// that made the file: a child forked from it inherits the descriptor, but the file is still
// the parent's, and the two writing pictures into it would overwrite each other's.
struct Spare {
    int fd = -1;
    const uint8_t* view = nullptr;
    size_t capacity = 0;
    pid_t owner = 0;
};

// Never destroyed: pictures may be let go during static destruction.
std::mutex& g_spareMutex = *new std::mutex;
Spare& g_spare = *new Spare;

void Release(int fd, const uint8_t* view, size_t capacity) {
    if (view) ::munmap(const_cast<uint8_t*>(view), capacity);
    if (fd >= 0) ::close(fd);
}

// The spare when `size` bytes fit in it, else nothing (a spare too small is let go).
Spare TakeSpare(size_t size) {
    std::lock_guard lock(g_spareMutex);
    Spare taken;
    if (g_spare.fd < 0) return taken;
    if (g_spare.capacity >= size && g_spare.owner == ::getpid()) taken = g_spare;
    else Release(g_spare.fd, g_spare.view, g_spare.capacity);
    g_spare = Spare{};
    return taken;
}

bool WriteAll(int fd, const uint8_t* from, size_t size) {
    // Written, not copied through a view: the copy never becomes part of the process's
    // resident memory.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, from + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A new file for recorded pixels: an unnamed file in the machine's spool folder, which the
// system removes when it is closed (or the process ends); an in-memory file where that
// folder's file system has no unnamed files.
int OpenFile() {
    std::filesystem::path folder;
    const DWORD error = GetLastError();
    const bool mapped = MapPath(spool::kSpoolFolder, folder);
    SetLastError(error);
    if (mapped) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
    }
    return ::memfd_create("gdi-recorded-pixels", MFD_CLOEXEC);
}

}  // namespace

std::shared_ptr<PixelFile> PixelFile::Make(const void* bytes, size_t size) {
    if (!bytes || size == 0) return nullptr;
    const auto* from = static_cast<const uint8_t*>(bytes);
    Spare file = TakeSpare(size);
    if (file.fd >= 0 && !WriteAll(file.fd, from, size)) {
        Release(file.fd, file.view, file.capacity);
        return nullptr;
    }
    if (file.fd < 0) {
        file.fd = OpenFile();
        if (file.fd < 0) return nullptr;
        file.capacity = size;
        file.owner = ::getpid();
        void* view = WriteAll(file.fd, from, size) ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file.fd, 0)
                                                   : MAP_FAILED;
        if (view == MAP_FAILED) {
            ::close(file.fd);
            return nullptr;
        }
        file.view = static_cast<const uint8_t*>(view);
    }
    return std::shared_ptr<PixelFile>(new PixelFile(file.fd, file.view, file.capacity, size, file.owner));
}

PixelFile::~PixelFile() {
    DropResident();
    {
        // A file inherited through fork is only let go here: its parent may still use it.
        std::lock_guard lock(g_spareMutex);
        if (g_spare.fd < 0 && capacity_ <= kPixelFileSpareLimit && owner_ == ::getpid()) {
            g_spare = Spare{fd_, view_, capacity_, owner_};
            return;
        }
    }
    Release(fd_, view_, capacity_);
}

void PixelFile::DropResident() const { ::madvise(const_cast<uint8_t*>(view_), capacity_, MADV_DONTNEED); }

void PixelFile::Prefetch(const void* first, const void* last) const {
#ifdef MADV_POPULATE_READ
    const auto begin = reinterpret_cast<uintptr_t>(view_);
    const uintptr_t from = std::max(reinterpret_cast<uintptr_t>(first), begin);
    const uintptr_t to = std::min(reinterpret_cast<uintptr_t>(last), begin + size_);
    if (from >= to) return;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t at = from & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(at), to - at, MADV_POPULATE_READ);
#else
    (void)first;
    (void)last;
#endif
}

}  // namespace platform::gdi
