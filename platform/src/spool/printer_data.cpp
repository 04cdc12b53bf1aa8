// Printer data: the values of a printer (and of the print server) kept in the store.
#include "spool_internal.h"
#include "win/registry.h"
#include "win/sysinfo.h"

namespace platform::spool {

// Lowercases ASCII A–Z only and leaves every other byte unchanged. "Key\nValue" and "KEY\nvalue"
// therefore give the same result.
std::string FoldedKey(const std::string& text) {
    std::string folded = text;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

namespace {

constexpr const char* kDataKey = "PrinterDriverData";

// The four bytes of a REG_DWORD value, in host byte order.
store::Blob DwordBytes(DWORD value) {
    store::Blob out(4);
    std::memcpy(out.data(), &value, 4);
    return out;
}

// UTF-16 text with its terminating zero unit: "ab" gives 3 units, so 6 bytes, and the last 2 bytes
// are zero.
store::Blob WideBytes(const std::string& utf8) {
    std::u16string text = ToUtf16(utf8);
    store::Blob out((text.size() + 1) * 2, 0);
    std::memcpy(out.data(), text.data(), text.size() * 2);
    return out;
}

// dwOSVersionInfoSize must be set before GetVersionExW so the call knows which structure it fills.
// The whole structure is then returned as bytes, so Info selects the short or the extended form.
template <class Info>
store::Blob VersionBytes() {
    Info info{};
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&info);
    return store::Blob(bytes, bytes + sizeof info);
}

// The print server's own values (GetPrinterData on a server handle), as Windows documents
// them; a value set on the server handle is answered instead.
bool ServerValue(const std::string& name, DWORD& type, store::Blob& data) {
    auto is = [&](const char* candidate) { return EqualsIgnoreCase(std::string_view(name), std::string_view(candidate)); };
    // ComputerName always starts with two backslashes; dropping them turns "\\PRINTHOST" into
    // "PRINTHOST".
    std::string host = ComputerName().substr(2);
    if (is("DefaultSpoolDirectory")) {
        type = REG_SZ;
        data = WideBytes(kSpoolFolder);
    } else if (is("Architecture")) {
        type = REG_SZ;
        data = WideBytes("Windows x64");
    } else if (is("DNSMachineName")) {
        type = REG_SZ;
        data = WideBytes(host);
    } else if (is("OSVersion")) {
        type = REG_BINARY;
        data = VersionBytes<OSVERSIONINFOW>();
    } else if (is("OSVersionEx")) {
        type = REG_BINARY;
        data = VersionBytes<OSVERSIONINFOEXW>();
    } else {
        static const struct {
            const char* name;
            DWORD value;
        } kDwords[] = {
            {"PortThreadPriorityDefault", 0}, {"PortThreadPriority", 0}, {"SchedulerThreadPriorityDefault", 0},
            {"SchedulerThreadPriority", 0},   {"BeepEnabled", 0},        {"NetPopup", 0},
            {"RetryPopup", 0},                {"NetPopupToComputer", 0}, {"EventLog", 1},
            {"MajorVersion", 3},              {"MinorVersion", 0},       {"DsPresent", 0},
            {"DsPresentForUser", 0},          {"RemoteFax", 0},          {"RestartJobOnPoolError", 600},
            {"RestartJobOnPoolEnabled", 1},   {"AllowUserManageForms", 1},
        };
        // Names are matched ignoring case and the first match wins. A name absent from both the
        // branches and this table returns false, so the caller answers ERROR_FILE_NOT_FOUND.
        for (const auto& entry : kDwords) {
            if (is(entry.name)) {
                type = REG_DWORD;
                data = DwordBytes(entry.value);
                return true;
            }
        }
        return false;
    }
    return true;
}

// A printer-data value as read from the store.
struct DataValue {
    // Separates a printer deleted since the handle was opened (ERROR_INVALID_HANDLE) from a value
    // that does not exist (ERROR_FILE_NOT_FOUND).
    bool printerGone = false;
    bool exists = false;
    DWORD type = 0;
    store::Blob data;
};

// Reads through a cache shared by all calls. Only when the store has no row does a server handle
// fall back to ServerValue. The size is reported before the buffer check, so a caller can query
// first and then call again with a buffer large enough.
DWORD GetDataCommon(HANDLE hPrinter, const std::string& key, const std::string& name, LPDWORD pType, LPBYTE pData,
                    DWORD nSize, LPDWORD pcbNeeded) {
    auto handle = std::dynamic_pointer_cast<PrinterHandle>(LookupHandle(hPrinter));
    if (!handle) return ERROR_INVALID_HANDLE;
    if (!pcbNeeded) return ERROR_INVALID_PARAMETER;
    try {
        static auto* cache = new ReadCache<DataValue>;
        // The newline separators keep the three parts apart. After folding, the key is
        // case-insensitive: printer 7, key "PrinterDriverData", name "Color" becomes
        // "7\nprinterdriverdata\ncolor".
        const std::string cacheKey = FoldedKey(std::to_string(handle->printerId) + '\n' + key + '\n' + name);
        std::optional<DataValue> value = cache->Get(cacheKey, [&](Session& s) {
            DataValue read;
            read.printerGone =
                handle->printerId != 0 && !s.QueryOne("SELECT 1 FROM printers WHERE id = ?", {handle->printerId});
            auto row = s.QueryOne("SELECT type, data FROM printer_data WHERE printer_id = ? AND key = ? AND name = ?",
                                  {handle->printerId, key, name});
            read.exists = row.has_value();
            if (row) {
                read.type = static_cast<DWORD>(AsInt((*row)[0]));
                read.data = AsBlob((*row)[1]);
            }
            return std::optional<DataValue>(std::move(read));
        });
        if (value->printerGone) return ERROR_INVALID_HANDLE;
        // The fallback writes only into this local optional, not into the cached entry. A value
        // stored on the server handle is found first and is answered instead.
        if (!value->exists && handle->isServer() && key == kDataKey && ServerValue(name, value->type, value->data))
            value->exists = true;
        if (!value->exists) return ERROR_FILE_NOT_FOUND;
        const store::Blob& data = value->data;
        *pcbNeeded = static_cast<DWORD>(data.size());
        if (pType) *pType = value->type;
        if (!pData || nSize < data.size()) return ERROR_MORE_DATA;
        // An empty value succeeds with size 0 and leaves pData untouched.
        if (!data.empty()) std::memcpy(pData, data.data(), data.size());
        return ERROR_SUCCESS;
    } catch (const std::exception& e) {
        ReportStoreFailure(e.what());
        return ERROR_GEN_FAILURE;
    }
}

// The handle needs the administer right for its kind. A null pData is accepted only with cbData 0,
// which stores an empty value. An empty name is accepted as long as the key is not also empty.
DWORD SetDataCommon(HANDLE hPrinter, const std::string& key, const std::string& name, DWORD type, const BYTE* pData,
                    DWORD cbData) {
    auto handle = std::dynamic_pointer_cast<PrinterHandle>(LookupHandle(hPrinter));
    if (!handle) return ERROR_INVALID_HANDLE;
    DWORD right = handle->isServer() ? SERVER_ACCESS_ADMINISTER : PRINTER_ACCESS_ADMINISTER;
    if (!(handle->access & right)) return ERROR_ACCESS_DENIED;
    if (!pData && cbData > 0) return ERROR_INVALID_PARAMETER;
    if (name.empty() && key.empty()) return ERROR_INVALID_PARAMETER;
    try {
        store::Blob data(pData, pData + cbData);
        bool printerGone = false;
        store::Write([&](Session& s) {
            // The printer is checked in the same Write callback as the upsert, so data is not
            // written for a printer found to be deleted.
            printerGone = handle->printerId != 0 && !s.QueryOne("SELECT 1 FROM printers WHERE id = ?", {handle->printerId});
            if (printerGone) return;
            // There is one row per printer, key and name; writing an existing name replaces both
            // its type and its data.
            s.Execute("INSERT INTO printer_data(printer_id, key, name, type, data) VALUES(?, ?, ?, ?, ?) "
                      "ON CONFLICT(printer_id, key, name) DO UPDATE SET type = excluded.type, data = excluded.data",
                      {handle->printerId, key, name, int64_t{type}, data});
        });
        return printerGone ? ERROR_INVALID_HANDLE : ERROR_SUCCESS;
    } catch (const std::exception& e) {
        ReportStoreFailure(e.what());
        return ERROR_GEN_FAILURE;
    }
}


}  // namespace
}  // namespace platform::spool

using namespace platform::spool;
using platform::store::Session;

extern "C" {

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
    // Always uses the PrinterDriverData key.
    return GetDataCommon(hPrinter, kDataKey, Utf8(pValueName), pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                               DWORD nSize, LPDWORD pcbNeeded) {
    // A print server's handle ignores the key: its values are those GetPrinterDataW answers.
    auto handle = std::dynamic_pointer_cast<PrinterHandle>(platform::LookupHandle(hPrinter));
    const bool server = handle && handle->isServer();
    // A printer handle given a null or empty key also reads PrinterDriverData, just like
    // GetPrinterDataW.
    const std::string key = !server && pKeyName && *pKeyName ? Utf8(pKeyName) : std::string(kDataKey);
    return GetDataCommon(hPrinter, key, Utf8(pValueName), pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE* pData, DWORD cbData) {
    return SetDataCommon(hPrinter, kDataKey, Utf8(pValueName), Type, pData, cbData);
}

DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, const BYTE* pData,
                               DWORD cbData) {
    // Unlike the get call, the Ex setter refuses a missing or empty key instead of falling back to
    // PrinterDriverData.
    if (!pKeyName || !*pKeyName) return ERROR_INVALID_PARAMETER;
    return SetDataCommon(hPrinter, Utf8(pKeyName), Utf8(pValueName), Type, pData, cbData);
}

// Deletes only under PrinterDriverData. No printers-row check is made, so a deleted printer's
// handle gets ERROR_FILE_NOT_FOUND.
DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPCWSTR pValueName) {
    auto handle = std::dynamic_pointer_cast<PrinterHandle>(platform::LookupHandle(hPrinter));
    if (!handle) return ERROR_INVALID_HANDLE;
    DWORD right = handle->isServer() ? SERVER_ACCESS_ADMINISTER : PRINTER_ACCESS_ADMINISTER;
    if (!(handle->access & right)) return ERROR_ACCESS_DENIED;
    try {
        int64_t removed = 0;
        platform::store::Write([&](Session& s) {
            removed = s.Execute("DELETE FROM printer_data WHERE printer_id = ? AND key = ? AND name = ?",
                                {handle->printerId, std::string(kDataKey), Utf8(pValueName)});
        });
        // The row count from DELETE decides the result: zero rows gives ERROR_FILE_NOT_FOUND.
        return removed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    } catch (const std::exception& e) {
        ReportStoreFailure(e.what());
        return ERROR_GEN_FAILURE;
    }
}

}  // extern "C"
