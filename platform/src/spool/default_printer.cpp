// The user's default printer, kept where Windows keeps it: the value "Device"
// ("<printer>,winspool,<port>") of the key "Software\Microsoft\Windows NT\CurrentVersion\Windows"
// under HKEY_CURRENT_USER.
#include <string>

#include "spool_internal.h"
#include "win/registry.h"

namespace platform::spool {
namespace {

constexpr const char16_t* kWindowsKey = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// The default printer's name, or empty when there is none.
std::u16string StoredDefault() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    // The first read uses 260 characters. On ERROR_MORE_DATA, size holds the bytes needed and the
    // buffer is regrown to size/2 + 1 characters. For example, 600 bytes gives 301 characters, and
    // the value is read again.
    std::u16string device(260, u'\0');
    DWORD size = static_cast<DWORD>(device.size() * 2), type = 0;
    LONG status = RegQueryValueExW(key, u"Device", nullptr, &type, reinterpret_cast<LPBYTE>(device.data()), &size);
    if (status == ERROR_MORE_DATA) {
        device.assign(size / 2 + 1, u'\0');
        size = static_cast<DWORD>(device.size() * 2);
        status = RegQueryValueExW(key, u"Device", nullptr, &type, reinterpret_cast<LPBYTE>(device.data()), &size);
    }
    RegCloseKey(key);
    // A failed read or a value that is not REG_SZ counts as no default.
    if (status != ERROR_SUCCESS || type != REG_SZ) return {};
    // The string is cut at its first zero, since the buffer may be longer than the stored text.
    device.resize(WideLength(device.c_str()));
    // For example, "Laser,winspool,LPT1:" gives "Laser". A value without a comma is kept whole.
    return device.substr(0, device.find(u','));  // printer names hold no comma
}

}  // namespace
}  // namespace platform::spool

using namespace platform::spool;
using platform::store::Session;

extern "C" {

BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
    if (!pcchBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string name = StoredDefault();
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // The count includes the terminator. A null or short buffer gets this count back in
    // *pcchBuffer, with ERROR_INSUFFICIENT_BUFFER.
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (!pszBuffer || *pcchBuffer < needed) {
        *pcchBuffer = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(pszBuffer, name.c_str(), needed * sizeof(WCHAR));
    *pcchBuffer = needed;
    return TRUE;
}

BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter) {
    return Guarded(
        [&]() -> BOOL {
            std::optional<PrinterRow> printer;
            const std::string wanted = Utf8(pszPrinter);
            platform::store::Read([&](Session& s) {
                if (!wanted.empty()) {
                    // A named printer must exist in the store, or the call fails with
                    // ERROR_INVALID_PRINTER_NAME.
                    printer = FindPrinter(s, wanted);
                } else if (StoredDefault().empty()) {
                    // No name and no default yet: the first printer of the machine, if any.
                    auto all = AllPrinters(s);
                    if (!all.empty()) printer = all.front();
                }
            });
            if (!printer) {
                // This is reached with an empty name when a default is already stored or the
                // machine has no printer. It succeeds without writing anything.
                if (wanted.empty()) return TRUE;  // a default stands, or there is no printer
                SetLastError(ERROR_INVALID_PRINTER_NAME);
                return FALSE;
            }
            HKEY key = nullptr;
            // The key is created if it is missing.
            LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, kWindowsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                          nullptr);
            if (status == ERROR_SUCCESS) {
                // This is the "<printer>,winspool,<port>" form that StoredDefault reads back. The
                // byte size passed below includes the terminator.
                const std::u16string device = platform::ToUtf16(printer->name + ",winspool," + printer->port);
                status = RegSetValueExW(key, u"Device", 0, REG_SZ, reinterpret_cast<const BYTE*>(device.c_str()),
                                        static_cast<DWORD>((device.size() + 1) * sizeof(WCHAR)));
                RegCloseKey(key);
            }
            if (status != ERROR_SUCCESS) {
                // The registry status becomes the thread's last error.
                SetLastError(static_cast<DWORD>(status));
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

}  // extern "C"
