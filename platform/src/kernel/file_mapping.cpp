// File mappings (sections) and their views.
//
// A section on a file keeps its own descriptor of the file, so that it and its views
// outlive the file handle; a view keeps the section alive, so that it outlives the
// section's handles too. A section without a file is zero-filled shared memory.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "named_object.h"
#include "platform/handles.h"
#include "win/kernel.h"

#if __has_include("platform/host_file.h")
#include "platform/host_file.h"
#define RT_HAVE_HOST_FILE 1
#endif

namespace platform::kernel {
namespace {

// View offsets must be a multiple of this value: MapViewOfFile accepts an offset of 0x20000 but
// rejects 0x1000 with ERROR_MAPPED_ALIGNMENT.
constexpr uint64_t kViewGranularity = 0x10000;

// The object behind a section handle. Its data is reached through fd() at dataOffset, and views
// keep it alive through View::section.
class SectionObject : public KernelObject {
public:
    // Runs once the last handle and the last View release their shared_ptr, so a section's own
    // descriptor stays open while any view of it is in the table.
    ~SectionObject() override {
        if (ownFd_ >= 0) ::close(ownFd_);
    }

    std::shared_ptr<Segment> segment;  // named sections, and those without a file
    int ownFd_ = -1;                   // sections on a file: our descriptor of it
    // Added to every view offset to get the mmap file offset: kHeaderSize when the data lives in
    // the segment after its header, 0 for a descriptor of a file.
    uint64_t dataOffset = 0;
    // The byte count views may cover. MapViewOfFile checks offset and length against it.
    uint64_t size = 0;
    // True only for PAGE_READWRITE and PAGE_EXECUTE_READWRITE sections. A section that is not
    // writable still allows FILE_MAP_COPY views.
    bool writable = false;

    // Falls back to the segment's descriptor only when the section has no descriptor of its own,
    // so a section with neither would dereference a null segment.
    int fd() const { return ownFd_ >= 0 ? ownFd_ : segment->fd(); }
};

// One mapped view. Holding the section here keeps its descriptor and segment alive after every
// section handle is closed; length is what munmap and msync use.
struct View {
    std::shared_ptr<SectionObject> section;
    size_t length;
};

// Every live view, keyed by its base address. The map is only touched under lock.
struct ViewTable {
    std::mutex lock;
    std::map<uintptr_t, View> views;
};

// Allocated once on first use and never freed, so no static destructor runs for the table.
ViewTable& Views() {
    static auto* table = new ViewTable;
    return *table;
}

// The view at a base address; `remove` takes it out of the table. False with
// ERROR_INVALID_ADDRESS when no view starts there.
bool TakeView(LPCVOID base, bool remove, View& view) {
    // The View is copied out under the lock. After an erase, the copy still holds the section
    // reference until the caller drops it.
    auto& table = Views();
    std::lock_guard guard(table.lock);
    auto it = table.views.find(reinterpret_cast<uintptr_t>(base));
    if (it == table.views.end()) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return false;
    }
    view = it->second;
    if (remove) table.views.erase(it);
    return true;
}

// PAGE_WRITECOPY is not counted as writable, so such a section refuses FILE_MAP_WRITE views but
// allows copy views.
bool WritableProtection(DWORD protect) {
    return protect == PAGE_READWRITE || protect == PAGE_EXECUTE_READWRITE;
}

// Only these five values pass. Anything else, including PAGE_NOACCESS, makes CreateSection fail
// with ERROR_INVALID_PARAMETER.
bool ValidProtection(DWORD protect) {
    switch (protect) {
        case PAGE_READONLY: case PAGE_READWRITE: case PAGE_WRITECOPY:
        case PAGE_EXECUTE_READ: case PAGE_EXECUTE_READWRITE:
            return true;
        default:
            return false;
    }
}

// Context handed through Segment::Create to InitSection. backingPath is null for sections that
// have no file.
struct SectionInit {
    DWORD protect;
    const char* backingPath;
};

// Stores the protection and the host path of the file in the segment header, where OpenSection
// reads them back. At most sizeof backingPath - 1 bytes of the path are copied, so longer paths
// are cut.
void InitSection(SegmentHeader& header, const void* context) {
    auto* init = static_cast<const SectionInit*>(context);
    header.protect = init->protect;
    if (init->backingPath) {
        std::strncpy(header.backingPath, init->backingPath, sizeof header.backingPath - 1);
    }
}

// The host descriptor and path behind a file handle; -1 when the handle is no file.
int FileDescriptorOf(HANDLE file, std::string& hostPath) {
#ifdef RT_HAVE_HOST_FILE
    // Only a handle that the host file layer knows yields a descriptor. Without that layer every
    // section on a file fails with ERROR_INVALID_HANDLE.
    int fd = platform::HostFileDescriptor(file);
    if (fd >= 0) hostPath = platform::HostPathOfFile(file).string();
    return fd;
#else
    (void)file;
    (void)hostPath;
    return -1;
#endif
}

template <class Char>
HANDLE CreateSection(HANDLE file, DWORD protect, DWORD sizeHigh, DWORD sizeLow, const Char* rawName) {
    // Only the low byte is checked. For example, PAGE_READWRITE | SEC_COMMIT is treated as
    // PAGE_READWRITE.
    protect &= 0xFF;  // SEC_* attributes are accepted and ignored
    if (!ValidProtection(protect)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ObjectName name;
    if (!ParseObjectName(rawName, name)) return nullptr;
    // The two halves form one 64-bit size. For example, high 1 and low 0 give 0x100000000.
    uint64_t requested = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    auto section = std::make_shared<SectionObject>();
    section->writable = WritableProtection(protect);

    // A section without a file lives entirely in a segment, so it needs an explicit non-zero size.
    if (file == INVALID_HANDLE_VALUE) {
        if (requested == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        SectionInit init{protect, nullptr};
        bool existed = false;
        // An existing named segment is opened instead of created. Its stored dataSize, not
        // `requested`, becomes the section size, and `existed` turns into ERROR_ALREADY_EXISTS.
        section->segment = Segment::Create(ObjectType::Section, name, requested, InitSection, &init, existed);
        if (!section->segment) return nullptr;
        section->dataOffset = kHeaderSize;
        section->size = section->segment->header()->dataSize;
        HANDLE handle = InsertHandle(section);
        SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return handle;
    }

    std::string hostPath;
    int fileFd = FileDescriptorOf(file, hostPath);
    if (fileFd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fileFd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    // A zero request maps the whole file. For example, a 4096-byte file with size 0 gives a
    // 4096-byte section.
    uint64_t size = requested ? requested : fileSize;
    if (size == 0) {
        SetLastError(ERROR_FILE_INVALID);  // an empty file cannot be mapped
        return nullptr;
    }
    // Only a writable section may grow the file. A read-only request larger than the file fails
    // before anything is opened.
    if (size > fileSize && !section->writable) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Our own descriptor, opened for what the protection needs.
    int fd = ::open(("/proc/self/fd/" + std::to_string(fileFd)).c_str(),
                    (section->writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    // Reopening through /proc/self/fd applies the access mode anew, so a handle opened read-only
    // cannot yield a read-write descriptor here.
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // The file is extended before any view exists, so every page of the section is backed by the
    // file.
    if (size > fileSize && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        SetLastError(ERROR_DISK_FULL);
        return nullptr;
    }
    // From here on the destructor owns the descriptor, so the failure return below closes it when
    // `section` is released.
    section->ownFd_ = fd;
    section->size = size;
    bool existed = false;
    // A named section on a file keeps a segment with no data bytes. Its header carries the
    // protection, the host path and the size so that OpenSection can reopen the same file.
    if (name.named) {
        SectionInit init{protect, hostPath.c_str()};
        section->segment = Segment::Create(ObjectType::Section, name, 0, InitSection, &init, existed);
        if (!section->segment) return nullptr;
        // A second creator of an existing name gets the smaller of its size and the stored one.
        // For example, 8192 against a stored 4096 gives 4096, and the stored size is not raised.
        if (existed) {
            section->size = std::min(size, section->segment->header()->dataSize);
        } else {
            // The first creator records its size for later openers.
            section->segment->header()->dataSize = size;
        }
    }
    HANDLE handle = InsertHandle(section);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

template <class Char>
HANDLE OpenSection(DWORD access, const Char* rawName) {
    // OpenNamed fails with nullptr and its own last error when no section has that name.
    auto segment = OpenNamed(ObjectType::Section, rawName);
    if (!segment) return nullptr;
    auto section = std::make_shared<SectionObject>();
    auto* header = segment->header();
    // Writability starts from the creator's protection and may be narrowed below by `access`.
    section->writable = WritableProtection(header->protect);
    section->size = header->dataSize;
    // A non-empty backing path means the data lives in that file at offset 0, not in the segment.
    if (header->backingPath[0]) {
        // The buffer is one byte longer than the field and zero-filled, so the copy is terminated
        // even when the stored path fills the field.
        char path[kMaxBackingPath + 1] = {};
        std::memcpy(path, header->backingPath, kMaxBackingPath);
        // The file is opened for writing only when both the section and `access` allow it.
        // Otherwise `writable` becomes false and later FILE_MAP_WRITE views fail.
        bool write = section->writable && (access & FILE_MAP_WRITE);
        int fd = ::open(path, (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
        if (fd < 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        section->writable = write;
        section->ownFd_ = fd;
    } else {
        // A section without a file has its data in the segment right after the header.
        section->dataOffset = kHeaderSize;
    }
    section->segment = std::move(segment);
    return InsertHandle(section);
}

}  // namespace

}  // namespace platform::kernel

namespace platform {
// The number of views mapped and not yet unmapped, read under the table lock.
size_t MappedViewCount() {
    auto& table = kernel::Views();
    std::lock_guard guard(table.lock);
    return table.views.size();
}
}  // namespace platform

using namespace platform::kernel;

extern "C" {

HANDLE WINAPI CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh,
                                 DWORD sizeLow, LPCWSTR name) {
    return CreateSection(file, protect, sizeHigh, sizeLow, name);
}

HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh,
                                 DWORD sizeLow, LPCSTR name) {
    return CreateSection(file, protect, sizeHigh, sizeLow, name);
}

HANDLE WINAPI OpenFileMappingW(DWORD access, BOOL, LPCWSTR name) { return OpenSection(access, name); }

HANDLE WINAPI OpenFileMappingA(DWORD access, BOOL, LPCSTR name) { return OpenSection(access, name); }

LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    auto section = platform::LookupHandleAs<SectionObject>(mapping);
    if (!section) return nullptr;
    uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    if (offset % kViewGranularity != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // This rejects an offset past the end, a zero-length request at the very end, and a length
    // running past the end. For example, size 0x30000 with offset 0x20000 and bytes 0x20000 fails
    // because 0x20000 > 0x10000.
    if (offset > section->size || (bytes == 0 && offset == section->size) || bytes > section->size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A zero byte count maps the rest of the section. For example, size 0x30000 at offset 0x10000
    // maps 0x20000 bytes.
    size_t length = bytes ? bytes : static_cast<size_t>(section->size - offset);
    // FILE_MAP_COPY alone gives a private writable mapping whose changes never reach the file, so
    // it is allowed even on sections that are not writable.
    bool copy = (access & FILE_MAP_COPY) && !(access & FILE_MAP_WRITE);  // copy on write
    bool write = (access & FILE_MAP_WRITE) != 0 || copy;
    if (write && !section->writable && !copy) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int prot = PROT_READ | (write ? PROT_WRITE : 0);
    void* base = ::mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, section->fd(),
                        static_cast<off_t>(section->dataOffset + offset));
    if (base == MAP_FAILED) {
        // Only EACCES becomes ERROR_ACCESS_DENIED. Every other mmap failure is reported as
        // ERROR_NOT_ENOUGH_MEMORY.
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto& table = Views();
    std::lock_guard guard(table.lock);
    // The view is recorded only after mmap succeeds. Its base is the only key UnmapViewOfFile and
    // FlushViewOfFile accept.
    table.views[reinterpret_cast<uintptr_t>(base)] = View{section, length};
    return base;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID baseAddress) {
    View view;
    if (!TakeView(baseAddress, true, view)) return FALSE;
    ::munmap(const_cast<void*>(baseAddress), view.length);
    return TRUE;  // the section goes with `view` when this was its last reference
}

BOOL WINAPI FlushViewOfFile(LPCVOID baseAddress, SIZE_T bytes) {
    View view;
    if (!TakeView(baseAddress, false, view)) return FALSE;
    size_t length = view.length;
    // A zero count, or one at least the view's length, flushes the whole view. Otherwise only the
    // first `bytes` bytes are flushed.
    if (bytes && bytes < length) length = bytes;
    return ::msync(const_cast<void*>(baseAddress), length, MS_SYNC) == 0 ? TRUE : FALSE;
}

}  // extern "C"
