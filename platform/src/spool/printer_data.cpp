// Printer data: the values of a printer (and of the print server) kept in the store.
#include "spool_internal.h"

namespace platform::spool {

std::string FoldedKey(const std::string& text) {
    std::string folded = text;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

namespace {

// A printer-data value as read from the store.
struct DataValue {
    bool printerGone = false;
    bool exists = false;
    DWORD type = 0;
    store::Blob data;
};

DWORD GetDataCommon(HANDLE hPrinter, const std::string& key, const std::string& name, LPDWORD pType, LPBYTE pData,
                    DWORD nSize, LPDWORD pcbNeeded) {
    auto handle = std::dynamic_pointer_cast<PrinterHandle>(LookupHandle(hPrinter));
    if (!handle) return ERROR_INVALID_HANDLE;
    if (!pcbNeeded) return ERROR_INVALID_PARAMETER;
    try {
        static auto* cache = new ReadCache<DataValue>;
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
        if (!value->exists) return ERROR_FILE_NOT_FOUND;
        const store::Blob& data = value->data;
        *pcbNeeded = static_cast<DWORD>(data.size());
        if (pType) *pType = value->type;
        if (!pData || nSize < data.size()) return ERROR_MORE_DATA;
        if (!data.empty()) std::memcpy(pData, data.data(), data.size());
        return ERROR_SUCCESS;
    } catch (const std::exception& e) {
        ReportStoreFailure(e.what());
        return ERROR_GEN_FAILURE;
    }
}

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
            printerGone = handle->printerId != 0 && !s.QueryOne("SELECT 1 FROM printers WHERE id = ?", {handle->printerId});
            if (printerGone) return;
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

constexpr const char* kDataKey = "PrinterDriverData";

}  // namespace
}  // namespace platform::spool

using namespace platform::spool;
using platform::store::Session;

extern "C" {

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
    return GetDataCommon(hPrinter, kDataKey, Utf8(pValueName), pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                               DWORD nSize, LPDWORD pcbNeeded) {
    return GetDataCommon(hPrinter, pKeyName && *pKeyName ? Utf8(pKeyName) : std::string(kDataKey), Utf8(pValueName), pType,
                         pData, nSize, pcbNeeded);
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE* pData, DWORD cbData) {
    return SetDataCommon(hPrinter, kDataKey, Utf8(pValueName), Type, pData, cbData);
}

DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, const BYTE* pData,
                               DWORD cbData) {
    if (!pKeyName || !*pKeyName) return ERROR_INVALID_PARAMETER;
    return SetDataCommon(hPrinter, Utf8(pKeyName), Utf8(pValueName), Type, pData, cbData);
}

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
        return removed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    } catch (const std::exception& e) {
        ReportStoreFailure(e.what());
        return ERROR_GEN_FAILURE;
    }
}

}  // extern "C"
