/*
 * Helpers that fuzz targets share. On its first use, the first call sets up a temporary machine
 * root that is removed at exit. Windows paths are mapped into that root, so input bytes can be
 * written as files there, each with its own file time. The model description and the default
 * device mode built from it are loaded once and cached in function statics. InputCopy keeps each
 * input in a heap block of its exact size.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/devmode_ops.h"
#include "platform/machine.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// An empty path means that no temporary machine has been made yet.
fs::path g_root;

void RemoveMachine() {
    if (g_root.empty()) return;
    // Removal errors are ignored through the error_code, so no exception is thrown during exit.
    std::error_code ec;
    fs::remove_all(g_root, ec);
    g_root.clear();
}

}  // namespace

void UseTemporaryMachine() {
    // The early return also means the atexit handler is registered only once.
    if (!g_root.empty()) return;
    std::string pattern = (fs::temp_directory_path() / "rt310-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the pattern in place. Without a folder no target can run, so
    // the process aborts.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_root = pattern;
    platform::SetMachineRoot(g_root);
    fs::create_directories(g_root / "C" / "Windows" / "Temp");
    std::atexit(RemoveMachine);
}

BOOL WriteMachineFile(LPCWSTR windowsPath, const uint8_t* data, size_t size) {
    UseTemporaryMachine();
    fs::path host;
    // A path that the machine root cannot map gives FALSE, and no file is created.
    if (!platform::MapPath(std::u16string_view(windowsPath), host)) return FALSE;
    std::error_code ec;
    fs::create_directories(host.parent_path(), ec);
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return FALSE;
    bool ok = true;
    // write may store fewer bytes than asked, so the loop goes on from where it stopped. Zero or
    // an error ends it as a failure.
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // File times advance in clock ticks, so two inputs of one size could share a stamp;
    // a counter of our own keeps every input's stamp distinct.
    static long long stamp = 1'000'000'000;
    // The first call stamps the file with 1000000001 seconds as both its access time and its
    // modification time.
    const struct timespec times[2] = {{++stamp, 0}, {stamp, 0}};
    ok = ::futimens(fd, times) == 0 && ok;
    // close still runs after an earlier failure, and any failure makes the result FALSE.
    ok = ::close(fd) == 0 && ok;
    return ok ? TRUE : FALSE;
}

const PrinterDescription* ModelDescription() {
    static PrinterDescription* description = [] {
        std::ifstream in(RT_FUZZ_MODEL_DESCRIPTION, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A missing or empty file gives nullptr. That result is cached as well, so the file is not
        // read again.
        return bytes.empty() ? nullptr : LoadDescriptionImage(bytes.data(), bytes.size());
    }();
    return description;
}

const DriverDevMode& ModelDefaultDevMode() {
    static const DriverDevMode devmode = [] {
        DriverDevMode dm;
        // The struct is zeroed first so that every field BuildDefaultDevMode leaves unset is 0.
        // The null printer means no settings file is read.
        std::memset(&dm, 0, sizeof dm);
        BuildDefaultDevMode(&dm, u"RT-310 Series", ModelDescription(), nullptr);
        return dm;
    }();
    return devmode;
}

// A zero-size input still gets a 1-byte block, so data_ is never null.
InputCopy::InputCopy(const uint8_t* data, size_t size) : data_(new uint8_t[size ? size : 1]), size_(size) {
    if (size) std::memcpy(data_, data, size);
}

InputCopy::~InputCopy() { delete[] data_; }

}  // namespace fuzz
