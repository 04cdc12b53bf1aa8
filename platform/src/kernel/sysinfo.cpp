// System information from the machine's settings.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kernel_internal.h"
#include "platform/text.h"
#include "win/sysinfo.h"

namespace platform::kernel {
namespace {

// Reads an environment variable; a variable that is unset or set to an empty string gives the
// fallback, so PRINTHOST_ARCH="" acts as "x64".
std::string Setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// The name is lowercased before matching, so "ARM64" and "Intel" are recognised. Any other name,
// "x64" included, falls through to AMD64.
WORD Architecture() {
    auto arch = Setting("PRINTHOST_ARCH", "x64");
    for (auto& c : arch) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (arch == "x86" || arch == "i386" || arch == "intel") return PROCESSOR_ARCHITECTURE_INTEL;
    if (arch == "arm64" || arch == "aarch64") return PROCESSOR_ARCHITECTURE_ARM64;
    return PROCESSOR_ARCHITECTURE_AMD64;
}

void FillSystemInfo(SYSTEM_INFO& info) {
    // The struct is reset first, so every field not assigned below reads as zero.
    info = SYSTEM_INFO{};
    WORD arch = Architecture();
    info.wProcessorArchitecture = arch;
    info.dwPageSize = 4096;
    info.lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
    info.lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(arch == PROCESSOR_ARCHITECTURE_INTEL ? 0x7FFEFFFFull : 0x7FFFFFFEFFFFull);
    // hardware_concurrency may return 0 when the count is unknown, so the count is clamped to
    // between 1 and 64 processors.
    unsigned cpus = std::thread::hardware_concurrency();
    if (cpus == 0) cpus = 1;
    if (cpus > 64) cpus = 64;
    info.dwNumberOfProcessors = cpus;
    // Sets one mask bit per processor: 8 processors give (1 << 8) - 1 = 0xFF. At 64 the shift
    // would span the whole type, which is undefined, so all bits are set directly.
    info.dwActiveProcessorMask = cpus >= 64 ? ~DWORD_PTR{0} : ((DWORD_PTR{1} << cpus) - 1);
    // ARM64 gets processor type 0.
    info.dwProcessorType = arch == PROCESSOR_ARCHITECTURE_INTEL ? PROCESSOR_INTEL_PENTIUM
                           : arch == PROCESSOR_ARCHITECTURE_AMD64 ? PROCESSOR_AMD_X8664 : 0;
    info.dwAllocationGranularity = 0x10000;
    info.wProcessorLevel = 6;
    info.wProcessorRevision = 0;
}

struct Version {
    DWORD major = 10, minor = 0, build = 19045;
};

// Parses "major.minor.build". A text with fewer than two numbers keeps all the defaults, and "6.1"
// gives build 0.
Version OsVersion() {
    Version v;
    auto text = Setting("PRINTHOST_OS_VERSION", "10.0.19045");
    unsigned a = 0, b = 0, c = 0;
    int n = std::sscanf(text.c_str(), "%u.%u.%u", &a, &b, &c);
    if (n >= 2) {
        v.major = a;
        v.minor = b;
        v.build = n >= 3 ? c : 0;
    }
    return v;
}

// Only ASCII a-z are uppercased. The result is cut to MAX_COMPUTERNAME_LENGTH UTF-16 units.
std::u16string ComputerName() {
    auto name = ToUtf16(Setting("PRINTHOST_COMPUTERNAME", "PRINTHOST"));
    for (auto& c : name) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
    return name;
}

template <class Info>
BOOL FillVersion(Info* info, size_t plainSize, size_t extendedSize) {
    // The caller's size must match either the plain struct or the extended one. A null pointer or
    // any other size fails and sets the last error.
    if (!info || (info->dwOSVersionInfoSize != plainSize && info->dwOSVersionInfoSize != extendedSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Version v = OsVersion();
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    // Zeroing szCSDVersion leaves an empty service pack string.
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

// The fields of the extended form, when the caller passed it.
template <class Extended, class Info>
void FillExtended(Info* info) {
    // Callers that passed only the plain struct have nothing written beyond its fields.
    if (info->dwOSVersionInfoSize != sizeof(Extended)) return;
    auto* ex = reinterpret_cast<Extended*>(info);
    ex->wServicePackMajor = ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0x100;  // single user
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
}

// Copies a folder path with the GetSystemDirectory size rules.
template <class Char>
UINT CopyFolder(std::basic_string_view<Char> text, Char* buffer, UINT size) {
    // Counts follow the GetSystemDirectory convention, with "C:\Windows\System32" (19 characters)
    // as the example. A null buffer or a size of 19 returns 20, the size needed with the zero. A
    // size of 20 copies the path and returns 19, the length without the zero.
    if (!buffer || size <= text.size()) return static_cast<UINT>(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<UINT>(text.size());
}

constexpr std::u16string_view kSystemFolder = u"C:\\Windows\\System32";
constexpr std::u16string_view kWindowsFolder = u"C:\\Windows";

}  // namespace
}  // namespace platform::kernel

using namespace platform::kernel;

extern "C" {

// The native and plain forms report the same machine here.
void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO info) {
    if (info) FillSystemInfo(*info);
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
    if (info) FillSystemInfo(*info);
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
    if (!FillVersion(info, sizeof(OSVERSIONINFOA), sizeof(OSVERSIONINFOEXA))) return FALSE;
    FillExtended<OSVERSIONINFOEXA>(info);
    return TRUE;
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
    if (!FillVersion(info, sizeof(OSVERSIONINFOW), sizeof(OSVERSIONINFOEXW))) return FALSE;
    FillExtended<OSVERSIONINFOEXW>(info);
    return TRUE;
}

DWORD WINAPI GetVersion() {
    Version v = OsVersion();
    // Packs major into the low byte, minor into the next byte and the build into bits 16 to 30.
    // For example, 10.0.19045 packs to 0x4A65000A.
    return (v.major & 0xFF) | ((v.minor & 0xFF) << 8) | ((v.build & 0x7FFF) << 16);
}

BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size) {
    return CopyName(ComputerName(), buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

BOOL WINAPI GetComputerNameA(LPSTR buffer, LPDWORD size) {
    return CopyName(ToAnsi(ComputerName()), buffer, size, ERROR_BUFFER_OVERFLOW, false);
}

UINT WINAPI GetSystemDirectoryW(LPWSTR buffer, UINT size) { return CopyFolder(kSystemFolder, buffer, size); }

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
    // The 8-bit forms convert the wide path on each call, so the counts are in bytes of the
    // converted text.
    auto text = ToAnsi(kSystemFolder);
    return CopyFolder(std::string_view(text), buffer, size);
}

UINT WINAPI GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return CopyFolder(kWindowsFolder, buffer, size); }

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    auto text = ToAnsi(kWindowsFolder);
    return CopyFolder(std::string_view(text), buffer, size);
}

// This gives the same folder as GetWindowsDirectoryW.
UINT WINAPI GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) { return CopyFolder(kWindowsFolder, buffer, size); }

}  // extern "C"
