// A program started by the process tests. Its first argument chooses what it does:
//   echo OUTFILE ...        writes its module path, current folder and arguments to OUTFILE
//   exit CODE               ends with CODE (decimal, may exceed 255)
//   whoami OUTFILE          writes the account it runs as
//   hold MUTEX MAPPING      takes the named mutex, sets the mapping's first word to 1 and
//                           then waits to be killed, still owning the mutex
//   add MUTEX MAPPING N     N times: take the mutex, increment the mapping's second word
//                           (not atomically), release it
//   keep MUTEX MAPPING      creates the named mutex (owning it) and the named mapping, and
//                           ends without closing either
//   stdio OUTFILE           writes "out" to its standard output and "err" to its standard
//                           error, then to OUTFILE one line per standard stream 0, 1, 2:
//                           "null" when it is the null device, else "other"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine.h"
#include "platform/text.h"
#include "windows.h"

namespace {

void WriteLines(const std::u16string& windowsPath, const std::u16string& text) {
    std::filesystem::path host;
    if (!platform::MapPath(std::u16string_view(windowsPath), host)) std::exit(90);
    FILE* f = std::fopen(host.c_str(), "wb");
    if (!f) std::exit(91);
    auto utf8 = platform::ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), f);
    std::fclose(f);
}

volatile LONG* OpenShared(const WCHAR* mappingName, HANDLE& mapping) {
    mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, mappingName);
    if (!mapping) std::exit(92);
    auto* words = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!words) std::exit(93);
    return words;
}

}  // namespace

int wmain(int argc, WCHAR** argv) {
    if (argc < 2) return 2;
    std::u16string mode = argv[1];
    if (mode == u"echo" && argc >= 3) {
        WCHAR module[MAX_PATH];
        GetModuleFileNameW(nullptr, module, MAX_PATH);
        std::u16string text = std::u16string(u"module=") + module + u"\n";
        text += u"cwd=" + platform::CurrentDirectory() + u"\n";
        text += u"cmdline=" + std::u16string(GetCommandLineW()) + u"\n";
        for (int i = 3; i < argc; ++i) text += u"arg=" + std::u16string(argv[i]) + u"\n";
        WriteLines(argv[2], text);
        return 0;
    }
    if (mode == u"exit" && argc >= 3) {
        return static_cast<int>(std::strtoul(platform::ToUtf8(argv[2]).c_str(), nullptr, 10));
    }
    if (mode == u"whoami" && argc >= 3) {
        WCHAR name[256];
        DWORD size = 256;
        if (!GetUserNameW(name, &size)) return 94;
        WriteLines(argv[2], name);
        return 0;
    }
    if (mode == u"hold" && argc >= 4) {
        HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, argv[2]);
        if (!mutex) return 95;
        HANDLE mapping;
        volatile LONG* words = OpenShared(argv[3], mapping);
        if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 96;
        __atomic_store_n(&words[0], 1, __ATOMIC_SEQ_CST);
        for (;;) Sleep(1000);
    }
    if (mode == u"add" && argc >= 5) {
        HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, argv[2]);
        if (!mutex) return 95;
        HANDLE mapping;
        volatile LONG* words = OpenShared(argv[3], mapping);
        long n = std::strtol(platform::ToUtf8(argv[4]).c_str(), nullptr, 10);
        for (long i = 0; i < n; ++i) {
            if (WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 96;
            LONG v = words[1];
            words[1] = v + 1;
            ReleaseMutex(mutex);
        }
        UnmapViewOfFile(const_cast<LONG*>(words));
        CloseHandle(mapping);
        CloseHandle(mutex);
        return 0;
    }
    if (mode == u"keep" && argc >= 4) {
        if (!CreateMutexW(nullptr, TRUE, argv[2])) return 95;
        if (!CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, argv[3])) return 92;
        return 0;
    }
    if (mode == u"stdio" && argc >= 3) {
        [[maybe_unused]] auto out = ::write(STDOUT_FILENO, "out\n", 4);
        [[maybe_unused]] auto err = ::write(STDERR_FILENO, "err\n", 4);
        struct stat null {};
        if (::stat("/dev/null", &null) != 0) return 97;
        std::u16string text;
        for (int fd = 0; fd < 3; ++fd) {
            struct stat st {};
            const bool isNull = ::fstat(fd, &st) == 0 && st.st_rdev == null.st_rdev && st.st_ino == null.st_ino;
            text += std::u16string(isNull ? u"null" : u"other") + u"\n";
        }
        WriteLines(argv[2], text);
        return 0;
    }
    return 3;
}
