/*
 * Carries out the uninstall's removal steps with 8-bit Win32, spooler and SetupAPI calls. It
 * deletes the printers that use a driver and the driver's language monitor. It then removes the
 * driver's INF, either from the driver store or from the oem INF copies in the Windows inf folder.
 * Each public function works on its own, and the caller decides their order. The helpers find
 * system folders, delete files whatever their attributes, and walk SetupAPI batches of loaded INFs
 * for copies whose original name matches.
 */
#include "removal.h"

#include <vector>

#include "platform/text.h"

namespace uninstall {
namespace {

// Takes GetSystemDirectoryA or GetWindowsDirectoryA. A zero return gives an empty string, which
// callers prefix to their paths unchanged.
std::string Folder(UINT(WINAPI* get)(LPSTR, UINT)) {
    char path[MAX_PATH] = {};
    return get(path, MAX_PATH) ? std::string(path) : std::string();
}

// Clears the attributes of and deletes a file; whether it was there does not matter.
void DeleteAnyway(const std::string& path) {
    // Clearing the attributes first lets a read-only file be deleted; neither call's result is
    // checked.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

// The catalog `name` from the folder directly under CatRoot in which it is found.
void DeleteCatalog(const std::string& name) {
    const std::string root = Folder(GetSystemDirectoryA) + "\\CatRoot\\";
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((root + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    // Only the first subfolder that holds the catalog loses it, because the loop breaks after one
    // deletion.
    do {
        const std::string folder = found.cFileName;
        if (folder == "." || folder == ".." || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        const std::string path = root + folder + "\\" + name;
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        DeleteAnyway(path);
        break;
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

// Removes the installed copies of `infName` among the INFs loaded into `inf`.
bool HandleBatch(HINF inf, const char* infName) {
    DWORD needed = 0;
    // With no buffer the call only reports the size needed. A failure here makes the batch answer
    // false, which stops DeleteOemInfFiles.
    if (!SetupGetInfInformationA(inf, INFINFO_INF_SPEC_IS_HINF, nullptr, 0, &needed)) return false;
    std::vector<BYTE> buffer(needed, 0);
    auto* info = reinterpret_cast<SP_INF_INFORMATION*>(buffer.data());
    if (!SetupGetInfInformationA(inf, INFINFO_INF_SPEC_IS_HINF, info, needed, &needed)) return false;
    for (UINT i = 0; i < info->InfCount; ++i) {
        SP_ORIGINAL_FILE_INFO_A original{};
        original.cbSize = sizeof original;
        // Each index is one INF of the loaded batch; an INF whose original name cannot be read is
        // passed over.
        if (!SetupQueryInfOriginalFileInformationA(info, i, nullptr, &original)) continue;
        if (!platform::EqualsIgnoreCase(std::string_view(original.OriginalInfName), std::string_view(infName))) continue;
        char path[MAX_PATH] = {};
        if (!SetupQueryInfFileInformationA(info, i, path, MAX_PATH, &needed)) continue;
        std::string stem = path;
        const size_t dot = stem.find_last_of('.');
        // The extension is cut only when its dot comes after the last backslash, so a dot in a
        // folder name is kept. For example, C:\\Windows\\inf\\oem12.inf becomes
        // C:\\Windows\\inf\\oem12: oem12.pnf and oem12.inf are deleted, and oem12.cat is sought
        // under CatRoot.
        if (dot != std::string::npos && stem.find_last_of('\\') < dot) stem.resize(dot);
        DeleteAnyway(stem + ".pnf");
        DeleteAnyway(stem + ".inf");
        DeleteCatalog(stem.substr(stem.find_last_of('\\') + 1) + ".cat");
    }
    return true;
}

// An INF the setup calls cannot parse: removed with its precompiled companion only when its
// text was read and is empty; one whose text cannot be read is left alone.
void HandleUnparsable(const std::string& path) {
    // Only the size is needed, and the handle is closed before anything is deleted, so the file is
    // not held open.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    if (size != 0) return;
    DeleteAnyway(path);
    // The last four characters are taken as the extension, so "oem7.inf" gives "oem7.pnf".
    DeleteAnyway(path.substr(0, path.size() - 4) + ".pnf");
}

}  // namespace

PrintersResult DeletePrintersUsingDriver(const char* driver) {
    DWORD needed = 0, count = 0;
    // The first call only reports the bytes needed. When that is zero there is no local printer,
    // and a failing second call also answers Deleted.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> list(needed, 0);
    if (!needed || !EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, list.data(), needed, &needed, &count))
        return PrintersResult::Deleted;
    auto* printers = reinterpret_cast<PRINTER_INFO_2A*>(list.data());
    for (DWORD i = 0; i < count; ++i) {
        // A printer with no driver name, or with another driver, is skipped. A printer that cannot
        // be opened with full access is skipped too and stays in place, yet the result is still
        // Deleted.
        if (!printers[i].pDriverName ||
            !platform::EqualsIgnoreCase(std::string_view(printers[i].pDriverName), std::string_view(driver)))
            continue;
        PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE printer = nullptr;
        if (!OpenPrinterA(printers[i].pPrinterName, &printer, &all)) continue;
        // The buffer starts with room for one JOB_INFO_2A and only the first job is asked for,
        // since a single queued job is enough to stop the deletion.
        std::vector<BYTE> jobs(sizeof(JOB_INFO_2A), 0);
        DWORD jobsNeeded = 0, jobCount = 0;
        BOOL listed = FALSE;
        // The loop grows the buffer and retries. It ends on success, on any error other than a
        // short buffer, or when the reported need is no larger than the buffer, so it cannot spin
        // forever.
        while (!(listed = EnumJobsA(printer, 0, 1, 2, jobs.data(), static_cast<DWORD>(jobs.size()), &jobsNeeded,
                                    &jobCount)) &&
               GetLastError() == ERROR_INSUFFICIENT_BUFFER && jobsNeeded > jobs.size())
            jobs.assign(jobsNeeded, 0);
        if (!listed) {
            ClosePrinter(printer);
            return PrintersResult::JobsUnknown;
        }
        // Returning here leaves this printer and every later one in place; earlier matches are
        // already deleted.
        if (jobCount > 0) {
            ClosePrinter(printer);
            return PrintersResult::JobsQueued;
        }
        // The result of DeletePrinter is not checked, so a printer that fails here is still
        // counted under Deleted.
        DeletePrinter(printer);
        ClosePrinter(printer);
    }
    return PrintersResult::Deleted;
}

void DeleteLanguageMonitor(const char* environment, const char* driver) {
    const std::string name = std::string(driver) + " Language Monitor";
    // When the spooler call succeeds the step ends; the registry is touched only after a failure.
    if (DeleteMonitorA(nullptr, environment, name.c_str())) return;
    // Only a key the spooler does not know as a monitor is a leftover of ours; a monitor the
    // spooler refused to remove (in use by another port, say) keeps its key.
    if (GetLastError() != ERROR_UNKNOWN_PRINT_MONITOR) return;
    HKEY monitors = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Monitors", 0, KEY_ALL_ACCESS,
                      &monitors) != ERROR_SUCCESS)
        return;
    RegDeleteKeyA(monitors, name.c_str());
    RegCloseKey(monitors);
}

BOOL DeleteDriverPackages(const char* infName) {
    // The spooler library is loaded at run time, so the program still runs where
    // DeletePrinterDriverPackageA is missing.
    HMODULE spooler = LoadLibraryA("WINSPOOL.DRV");
    if (!spooler) return FALSE;
    using DeletePackage = HRESULT(WINAPI*)(LPCSTR, LPCSTR, LPCSTR);
    auto deletePackage = reinterpret_cast<DeletePackage>(GetProcAddress(spooler, "DeletePrinterDriverPackageA"));
    if (!deletePackage) {
        FreeLibrary(spooler);
        return FALSE;
    }
    const std::string repository = Folder(GetSystemDirectoryA) + "\\DriverStore\\FileRepository\\";
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((repository + "*.*").c_str(), &found);
    // ok doubles as the loop guard: a failed FindFirstFileA leaves it FALSE, skips the loop and
    // answers FALSE.
    BOOL ok = find != INVALID_HANDLE_VALUE;
    while (ok) {
        const std::string name = found.cFileName;
        if (name != "." && name != ".." && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            const std::string path = repository + name + "\\" + infName;
            // Opening the file tests whether this subfolder holds the INF; the package is then
            // removed by the INF's full path.
            HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
                // The first removal that does not return S_OK ends the search with FALSE; packages
                // already removed stay removed.
                if (deletePackage(nullptr, path.c_str(), nullptr) != S_OK) {
                    ok = FALSE;
                    break;
                }
            }
        }
        if (!FindNextFileA(find, &found)) break;
    }
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
    FreeLibrary(spooler);
    return ok;
}

BOOL DeleteOemInfFiles(const char* infName) {
    const std::string folder = Folder(GetWindowsDirectoryA) + "\\inf\\";
    WIN32_FIND_DATAA found;
    // Every name is collected and the find handle closed before any INF is loaded or deleted, so
    // the deletions cannot disturb the listing.
    HANDLE find = FindFirstFileA((folder + "oem*.inf").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return FALSE;
    std::vector<std::string> paths;
    do paths.push_back(folder + found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);

    HINF inf = INVALID_HANDLE_VALUE;
    BOOL ok = TRUE;
    // i moves on only when a file is loaded or dealt with. After a memory failure it stays put, so
    // the same file starts a fresh handle.
    for (size_t i = 0; i < paths.size() && ok;) {
        const std::string& path = paths[i];
        BOOL loaded;
        if (inf == INVALID_HANDLE_VALUE) {
            inf = SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
            loaded = inf != INVALID_HANDLE_VALUE;
        } else {
            loaded = SetupOpenAppendInfFileA(path.c_str(), inf, nullptr);
        }
        if (loaded) {
            ++i;
            continue;
        }
        const DWORD error = GetLastError();
        // If the first file into a fresh handle runs out of memory, inf is invalid, so this branch
        // is skipped and the loop ends with FALSE.
        if (error == ERROR_NOT_ENOUGH_MEMORY && inf != INVALID_HANDLE_VALUE) {
            // The INFs so far make one batch; loading goes on with the one that did not fit.
            ok = HandleBatch(inf, infName);
            SetupCloseInfFile(inf);
            inf = INVALID_HANDLE_VALUE;
            continue;
        }
        // A file that setup cannot parse is dealt with on its own, and loading goes on with the
        // next file.
        if (error == static_cast<DWORD>(ERROR_GENERAL_SYNTAX)) {
            HandleUnparsable(path);
            ++i;
            continue;
        }
        // Any other load failure ends the loop, and the batch loaded so far is then closed without
        // being processed.
        ok = FALSE;
    }
    if (inf != INVALID_HANDLE_VALUE) {
        // The last batch is processed only when nothing has failed.
        if (ok) ok = HandleBatch(inf, infName);
        SetupCloseInfFile(inf);
    }
    return ok;
}

std::string SpoolerEnvironment() {
    HMODULE kernel = GetModuleHandleA("kernel32");
    using NativeInfo = void(WINAPI*)(LPSYSTEM_INFO);
    // GetNativeSystemInfo reports the machine's processor even to a 32-bit process on 64-bit
    // Windows. Without it the machine is taken as x86.
    auto native = kernel ? reinterpret_cast<NativeInfo>(GetProcAddress(kernel, "GetNativeSystemInfo")) : nullptr;
    if (!native) return "Windows NT x86";
    SYSTEM_INFO info{};
    native(&info);
    // Any architecture not listed falls back to the x86 environment.
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64: return "Windows x64";
        case PROCESSOR_ARCHITECTURE_ARM64: return "Windows ARM64";
        default: return "Windows NT x86";
    }
}

}  // namespace uninstall
