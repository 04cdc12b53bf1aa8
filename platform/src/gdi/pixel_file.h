// Pixels a printer context records for its page, kept in a file rather than in the process's
// own memory, and seen through a read-only view. The file is an unnamed one in the machine's
// spool folder, where the spooler keeps its own job files (an in-memory file where that
// folder's file system cannot hold unnamed files); it goes when it is closed, or with the
// process. The view's pages are resident only while they are read: replaying the page band by
// band touches the rows each band needs, and DropResident lets them go after the band (they
// are read again from the file's cache when a later band needs them). So a recorded picture
// costs the process about one band's worth of resident memory instead of a whole copy of the
// picture.
//
// A file let go is kept as the process's one spare (up to kPixelFileSpareLimit bytes) and
// taken again by the next picture of the same process that fits in it (a forked child shares
// its parent's files, so never takes or keeps them): writing over a file's pages costs a
// copy, while a fresh file costs allocating its pages (and, on disk, its blocks) as well. A
// disk file's cache is held in larger pieces than an in-memory file's 4 KiB pages, which
// makes both writing it and mapping its pages for a band cheaper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::gdi {

class PixelFile {
public:
    // A file holding a copy of `size` bytes; null when none can be had (the caller then
    // keeps its copy in memory).
    static std::shared_ptr<PixelFile> Make(const void* bytes, size_t size);
    ~PixelFile();
    PixelFile(const PixelFile&) = delete;
    PixelFile& operator=(const PixelFile&) = delete;

    const uint8_t* data() const { return view_; }
    size_t size() const { return size_; }
    // Gives the view's resident pages back; the bytes stay in the file.
    void DropResident() const;
    // Maps the view's pages from `first` up to `last` (addresses in the view, clamped to it)
    // in one call, instead of a page fault for every few pages as they are read. Only a
    // hint: nothing changes when the system cannot do it.
    void Prefetch(const void* first, const void* last) const;

private:
    PixelFile(int fd, const uint8_t* view, size_t capacity, size_t size, int owner)
        : fd_(fd), view_(view), capacity_(capacity), size_(size), owner_(owner) {}
    int fd_;
    const uint8_t* view_;  // a view of the whole file
    size_t capacity_;      // bytes of the file
    size_t size_;          // bytes this picture uses
    int owner_;            // the id of the process that made the file
};

// The size from which a recorded picture goes to a pixel file (smaller ones stay in memory).
constexpr size_t kPixelFileMinimum = size_t{1} << 20;
// The largest file kept as the spare.
constexpr size_t kPixelFileSpareLimit = size_t{64} << 20;

}  // namespace platform::gdi
