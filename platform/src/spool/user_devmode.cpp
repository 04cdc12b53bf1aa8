// Each user's own device mode of a printer (PRINTER_INFO_9), kept as Windows keeps it: a
// binary value named after the printer under HKEY_CURRENT_USER\Printers\DevModePerUser.
#include "spool_internal.h"
#include "win/registry.h"

namespace platform::spool {
namespace {
constexpr const WCHAR* kPerUserKey = u"Printers\\DevModePerUser";
}  // namespace

store::Blob UserDevMode(const std::string& printerName) {
    // The caller's last error is saved here and restored before returning, so the registry calls
    // never change it; a missing key or value, a non-binary value or a failed read all give an
    // empty blob.
    const DWORD saved = GetLastError();
    store::Blob out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPerUserKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        std::u16string name = ToUtf16(printerName);
        DWORD type = 0, size = 0;
        // The first query only asks the size. A value shorter than dmDeviceName plus 8 bytes is
        // skipped, so the dmSize and dmDriverExtra fields read below lie inside the buffer.
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY &&
            size >= sizeof(DEVMODEW::dmDeviceName) + 8) {
            out.resize(size);
            if (RegQueryValueExW(key, name.c_str(), nullptr, &type, out.data(), &size) != ERROR_SUCCESS) out.clear();
            // Only a record whose size fields fit what is stored is answered.
            auto* dm = reinterpret_cast<const DEVMODEW*>(out.data());
            // Example: dmSize 220 with dmDriverExtra 1000 is kept only when exactly 1220 bytes are
            // stored; otherwise the answer is empty.
            if (!out.empty() && size_t{dm->dmSize} + dm->dmDriverExtra != out.size()) out.clear();
        }
        RegCloseKey(key);
    }
    SetLastError(saved);
    return out;
}

// RegCreateKeyExW makes the per-user key when it is absent. An empty devmode deletes the printer's
// value, and a value already absent still counts as success.
bool SetUserDevMode(const std::string& printerName, const store::Blob& devmode) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, kPerUserKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                                  nullptr);
    if (result == ERROR_SUCCESS) {
        std::u16string name = ToUtf16(printerName);
        if (devmode.empty()) {
            result = RegDeleteValueW(key, name.c_str());
            if (result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
        } else {
            result = RegSetValueExW(key, name.c_str(), 0, REG_BINARY, devmode.data(), static_cast<DWORD>(devmode.size()));
        }
        RegCloseKey(key);
    }
    // The last error is set only on failure, to the registry's code.
    if (result != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(result));
    return result == ERROR_SUCCESS;
}

}  // namespace platform::spool
