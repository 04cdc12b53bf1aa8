// Forms, monitors, ports and driver packages of the spooler.
#include <filesystem>

#include "platform/machine.h"
#include "spool_internal.h"
#include "win/registry.h"

namespace fs = std::filesystem;

namespace platform::spool {
namespace {

struct FormRow {
    std::string name;
    DWORD flags = 0;
    LONG width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;
};

// Reads forms in the order they were added, because each row carries the seq that AddFormW gives
// it. With onlyName set, only rows whose name matches are read, so GetFormW gets zero or one form:
// AddFormW refuses a name that is already stored.
std::vector<FormRow> LoadForms(Session& s, const std::string* onlyName) {
    std::vector<FormRow> out;
    // Each clause ends with a space so that the optional WHERE and the final ORDER BY join to it
    // as valid SQL.
    std::string sql = "SELECT name, flags, width, height, area_left, area_top, area_right, area_bottom FROM forms ";
    std::vector<store::Value> params;
    if (onlyName) {
        sql += "WHERE name = ? ";
        params.push_back(*onlyName);
    }
    sql += "ORDER BY seq";
    for (auto& r : s.Query(sql, params)) {
        FormRow f;
        f.name = AsText(r[0]);
        // The narrowing casts hold for rows from AddFormW, which stores values that came from
        // DWORD and LONG fields.
        f.flags = static_cast<DWORD>(AsInt(r[1]));
        f.width = static_cast<LONG>(AsInt(r[2]));
        f.height = static_cast<LONG>(AsInt(r[3]));
        f.left = static_cast<LONG>(AsInt(r[4]));
        f.top = static_cast<LONG>(AsInt(r[5]));
        f.right = static_cast<LONG>(AsInt(r[6]));
        f.bottom = static_cast<LONG>(AsInt(r[7]));
        out.push_back(f);
    }
    return out;
}

// Fills one FORM_INFO_1W record. pName points at the copy that the packer returns, and the two
// geometry fields come straight from the row.
void FillForm(Packer<WCHAR>& p, FORM_INFO_1W& r, const FormRow& f) {
    r.Flags = f.flags;
    r.pName = p.Str(f.name);
    r.Size = {f.width, f.height};
    r.ImageableArea = {f.left, f.top, f.right, f.bottom};
}

// Path under HKEY_LOCAL_MACHINE. AddMonitorW creates one subkey per monitor name below it, and
// DeleteMonitorCommon removes that subkey.
const char* kMonitorsKey = "System\\CurrentControlSet\\Control\\Print\\Monitors";

// Shared by the wide and narrow DeleteMonitor. An empty environment skips the environment check,
// but a non-empty one must resolve. The store row is deleted first, and the registry is touched
// only when a row was actually removed.
BOOL DeleteMonitorCommon(const std::string& envGiven, const std::string& name) {
    std::string environment, folder;
    if (!envGiven.empty() && !ResolveEnvironment(envGiven, environment, folder)) {
        SetLastError(ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            int64_t removed = 0;
            // Execute yields the count of deleted rows. Zero means no monitor of that name exists,
            // which is reported as ERROR_UNKNOWN_PRINT_MONITOR.
            store::Write([&](Session& s) { removed = s.Execute("DELETE FROM monitors WHERE name = ?", {name}); });
            if (!removed) {
                SetLastError(ERROR_UNKNOWN_PRINT_MONITOR);
                return FALSE;
            }
            HKEY monitors = nullptr;
            // Registry cleanup does not affect the result. A key that cannot be opened or deleted
            // still yields TRUE, because the store row is already gone.
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMonitorsKey, 0, KEY_ALL_ACCESS, &monitors) == ERROR_SUCCESS) {
                RegDeleteTreeW(monitors, ToUtf16(name).c_str());
                RegDeleteKeyA(monitors, name.c_str());
                RegCloseKey(monitors);
            }
            return TRUE;
        },
        FALSE);
}

// Deletes a driver package by its INF path and refuses while any driver it lists is still
// installed. The results are E_INVALIDARG for an empty path, ERROR_FILE_NOT_FOUND for no matching
// row, ERROR_PRINTER_DRIVER_PACKAGE_IN_USE for a listed driver, and E_FAIL after a store exception
// has been reported.
HRESULT DeletePackageCommon(const std::string& infPath) {
    if (infPath.empty()) return E_INVALIDARG;
    try {
        HRESULT result = S_OK;
        store::Write([&](Session& s) {
            // Reset at the start of the body, so the returned value reflects only the latest run
            // of it.
            result = S_OK;
            auto row = s.QueryOne("SELECT inf_path, drivers FROM driver_packages WHERE inf_path = ?", {infPath});
            if (!row) {
                result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
                return;
            }
            // The first listed driver still found in the drivers table stops the whole deletion
            // before any row or file is removed.
            for (const auto& driver : SplitList(AsText((*row)[1]))) {
                if (s.QueryOne("SELECT 1 FROM drivers WHERE name = ?", {driver})) {
                    result = HRESULT_FROM_WIN32(ERROR_PRINTER_DRIVER_PACKAGE_IN_USE);
                    return;
                }
            }
            s.Execute("DELETE FROM driver_packages WHERE inf_path = ?", {infPath});
            // The package's folder in the driver store goes with it.
            fs::path host;
            // The stored INF path is mapped to a host path, and its parent folder is removed with
            // everything in it. If the path does not map, or the removal fails, the error is
            // ignored and the package still counts as deleted.
            if (MapPath(std::string_view(AsText((*row)[0])), host)) {
                std::error_code ec;
                fs::remove_all(host.parent_path(), ec);
            }
        });
        return result;
    } catch (const std::exception& e) {
        ReportStoreFailure(e.what());
        return E_FAIL;
    }
}

}  // namespace
}  // namespace platform::spool

using namespace platform::spool;
using platform::store::Session;

extern "C" {

// Only level 1 is supported. *pcReturned is zeroed once the pointers are known valid, so a failure
// inside the guarded body reports no records.
BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (!QueryPointersValid(pForm, cbBuf, pcbNeeded, pcReturned, true)) return FALSE;
    if (!HandleOf(hPrinter)) return FALSE;
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    *pcReturned = 0;
    return Guarded(
        [&]() -> BOOL {
            std::vector<FormRow> forms;
            // Forms come back in seq order, so enumeration lists them in the order they were
            // added.
            platform::store::Read([&](Session& s) { forms = LoadForms(s, nullptr); });
            return PackRecords<WCHAR, FORM_INFO_1W>(forms, FillForm, pForm, cbBuf, pcbNeeded, pcReturned);
        },
        FALSE);
}

// Passes no count pointer and false to QueryPointersValid, since exactly one record is returned.
BOOL WINAPI GetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!QueryPointersValid(pForm, cbBuf, pcbNeeded, nullptr, false)) return FALSE;
    if (!HandleOf(hPrinter)) return FALSE;
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::string name = Utf8(pFormName);
    return Guarded(
        [&]() -> BOOL {
            std::vector<FormRow> forms;
            platform::store::Read([&](Session& s) { forms = LoadForms(s, &name); });
            // No matching row, whatever the buffer size, fails with ERROR_INVALID_FORM_NAME.
            if (forms.empty()) {
                SetLastError(ERROR_INVALID_FORM_NAME);
                return FALSE;
            }
            return PackOne<WCHAR, FORM_INFO_1W>(forms.front(), FillForm, pForm, cbBuf, pcbNeeded);
        },
        FALSE);
}

// Checks run in this order: handle, level 1, non-null buffer, name, flags, geometry. Only after
// all of them does the store get written.
BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
    if (!HandleOf(hPrinter)) return FALSE;
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!pForm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* form = reinterpret_cast<const FORM_INFO_1W*>(pForm);
    std::string name = Utf8(form->pName);
    // The limit counts UTF-8 bytes, not characters. A name of 63 characters taking three bytes
    // each is 189 bytes and passes, while any 190-byte name fails.
    if (name.empty() || name.size() > 3 * 63) {
        SetLastError(ERROR_INVALID_FORM_NAME);
        return FALSE;
    }
    // FORM_BUILTIN cannot be added here, so a form added through this call is never refused by
    // DeleteFormW as built in.
    if (form->Flags != FORM_USER && form->Flags != FORM_PRINTER) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECTL& area = form->ImageableArea;
    // The imageable area must be non-empty and lie within the paper. With a size of 210000 x
    // 297000, an area of {0, 0, 210000, 297000} passes. A right edge of 210001, or a left edge
    // equal to the right, fails with ERROR_INVALID_FORM_SIZE.
    if (form->Size.cx <= 0 || form->Size.cy <= 0 || area.left < 0 || area.top < 0 || area.right <= area.left ||
        area.bottom <= area.top || area.right > form->Size.cx || area.bottom > form->Size.cy) {
        SetLastError(ERROR_INVALID_FORM_SIZE);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            bool exists = false;
            platform::store::Write([&](Session& s) {
                exists = s.QueryOne("SELECT 1 FROM forms WHERE name = ?", {name}).has_value();
                // An existing name leaves the table unchanged. The call then fails with
                // ERROR_FILE_EXISTS once the write body returns.
                if (exists) return;
                // The new seq is one past the largest present, or 1 for an empty table. For
                // example, existing seqs 1, 2 and 5 give 6.
                s.Execute("INSERT INTO forms(name, flags, width, height, area_left, area_top, area_right, area_bottom, seq) "
                          "VALUES(?, ?, ?, ?, ?, ?, ?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM forms))",
                          {name, int64_t{form->Flags}, int64_t{form->Size.cx}, int64_t{form->Size.cy}, int64_t{area.left},
                           int64_t{area.top}, int64_t{area.right}, int64_t{area.bottom}});
            });
            if (exists) {
                SetLastError(ERROR_FILE_EXISTS);
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

// A form is removed unless it is absent (ERROR_INVALID_FORM_NAME) or its flags equal FORM_BUILTIN
// (ERROR_INVALID_PARAMETER). No level or access right is checked beyond a valid handle.
BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPCWSTR pFormName) {
    if (!HandleOf(hPrinter)) return FALSE;
    std::string name = Utf8(pFormName);
    return Guarded(
        [&]() -> BOOL {
            DWORD error = ERROR_SUCCESS;
            platform::store::Write([&](Session& s) {
                // Reset at the start of the body, so the error reflects only the latest run of it.
                error = ERROR_SUCCESS;
                auto row = s.QueryOne("SELECT flags FROM forms WHERE name = ?", {name});
                if (!row) {
                    error = ERROR_INVALID_FORM_NAME;
                } else if (AsInt((*row)[0]) == FORM_BUILTIN) {
                    error = ERROR_INVALID_PARAMETER;
                } else {
                    s.Execute("DELETE FROM forms WHERE name = ?", {name});
                }
            });
            if (error != ERROR_SUCCESS) {
                SetLastError(error);
                return FALSE;
            }
            return TRUE;
        },
        FALSE);
}

// Only level 2 is accepted. The monitor is stored first, then a registry subkey gets its Driver
// value; a registry failure still returns TRUE.
BOOL WINAPI AddMonitorW(LPCWSTR pName, DWORD Level, LPBYTE pMonitors) {
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    if (!pMonitors) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* info = reinterpret_cast<const MONITOR_INFO_2W*>(pMonitors);
    std::string name = Utf8(info->pName);
    std::string dll = Utf8(info->pDLLName);
    std::string environment, folder;
    if (name.empty() || dll.empty() || !ResolveEnvironment(Utf8(info->pEnvironment), environment, folder)) {
        // When the name or DLL is empty and the environment is also bad, ERROR_INVALID_PARAMETER
        // wins over ERROR_INVALID_ENVIRONMENT.
        SetLastError(name.empty() || dll.empty() ? ERROR_INVALID_PARAMETER : ERROR_INVALID_ENVIRONMENT);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            bool exists = false;
            platform::store::Write([&](Session& s) {
                exists = s.QueryOne("SELECT 1 FROM monitors WHERE name = ?", {name}).has_value();
                if (!exists) s.Execute("INSERT INTO monitors(name, environment, dll) VALUES(?, ?, ?)", {name, environment, dll});
            });
            if (exists) {
                SetLastError(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
                return FALSE;
            }
            HKEY key = nullptr;
            // For example, a monitor named "Foo" gets the subkey kMonitorsKey followed by "\Foo".
            std::string path = std::string(kMonitorsKey) + "\\" + name;
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
                ERROR_SUCCESS) {
                // The data length includes the terminating NUL that REG_SZ carries. For example,
                // "mon.dll" is 7 bytes and is stored as 8.
                RegSetValueExA(key, "Driver", 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                               static_cast<DWORD>(dll.size() + 1));
                RegCloseKey(key);
            }
            return TRUE;
        },
        FALSE);
}

// Rows are sorted by name with SQLite's NOCASE collation. The level is checked only after the
// read, inside Guarded, so an unknown level fails with ERROR_INVALID_LEVEL and *pcReturned stays
// 0.
BOOL WINAPI EnumMonitorsW(LPCWSTR pName, DWORD Level, LPBYTE pMonitor, DWORD cbBuf, LPDWORD pcbNeeded,
                          LPDWORD pcReturned) {
    if (!QueryPointersValid(pMonitor, cbBuf, pcbNeeded, pcReturned, true)) return FALSE;
    *pcReturned = 0;
    return Guarded(
        [&]() -> BOOL {
            std::vector<platform::store::Row> rows;
            platform::store::Read(
                [&](Session& s) { rows = s.Query("SELECT name, environment, dll FROM monitors ORDER BY name COLLATE NOCASE"); });
            // Level 1 exposes only the name. Level 2 also packs the environment and DLL columns.
            if (Level == 1) {
                return PackRecords<WCHAR, MONITOR_INFO_1W>(
                    rows, [](Packer<WCHAR>& p, MONITOR_INFO_1W& r, const platform::store::Row& m) { r.pName = p.Str(AsText(m[0])); },
                    pMonitor, cbBuf, pcbNeeded, pcReturned);
            }
            if (Level == 2) {
                return PackRecords<WCHAR, MONITOR_INFO_2W>(
                    rows,
                    [](Packer<WCHAR>& p, MONITOR_INFO_2W& r, const platform::store::Row& m) {
                        r.pName = p.Str(AsText(m[0]));
                        r.pEnvironment = p.Str(AsText(m[1]));
                        r.pDLLName = p.Str(AsText(m[2]));
                    },
                    pMonitor, cbBuf, pcbNeeded, pcReturned);
            }
            SetLastError(ERROR_INVALID_LEVEL);
            return FALSE;
        },
        FALSE);
}

// Both the wide and narrow forms convert their strings with Utf8 and share DeleteMonitorCommon.
// pName takes no part in the deletion.
BOOL WINAPI DeleteMonitorW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pMonitorName) {
    return DeleteMonitorCommon(Utf8(pEnvironment), Utf8(pMonitorName));
}

BOOL WINAPI DeleteMonitorA(LPCSTR pName, LPCSTR pEnvironment, LPCSTR pMonitorName) {
    return DeleteMonitorCommon(Utf8(pEnvironment), Utf8(pMonitorName));
}

// *pcReturned is zeroed before the level check, so even an ERROR_INVALID_LEVEL failure leaves it
// at 0.
BOOL WINAPI EnumPortsW(LPCWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (!QueryPointersValid(pPort, cbBuf, pcbNeeded, pcReturned, true)) return FALSE;
    *pcReturned = 0;
    if (Level != 1) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    return Guarded(
        [&]() -> BOOL {
            std::vector<platform::store::Row> rows;
            // Ports are listed by name with SQLite's NOCASE collation, as monitors are.
            platform::store::Read([&](Session& s) { rows = s.Query("SELECT name FROM ports ORDER BY name COLLATE NOCASE"); });
            return PackRecords<WCHAR, PORT_INFO_1W>(
                rows, [](Packer<WCHAR>& p, PORT_INFO_1W& r, const platform::store::Row& m) { r.pName = p.Str(AsText(m[0])); },
                pPort, cbBuf, pcbNeeded, pcReturned);
        },
        FALSE);
}

// Only the INF path reaches DeletePackageCommon. The server and environment arguments do not
// affect which package is deleted.
HRESULT WINAPI DeletePrinterDriverPackageW(LPCWSTR pszServer, LPCWSTR pszInfPath, LPCWSTR pszEnvironment) {
    return DeletePackageCommon(Utf8(pszInfPath));
}

HRESULT WINAPI DeletePrinterDriverPackageA(LPCSTR pszServer, LPCSTR pszInfPath, LPCSTR pszEnvironment) {
    return DeletePackageCommon(Utf8(pszInfPath));
}

}  // extern "C"
