/*
 * Makes a Windows-like machine under the host's filesystem and installs one model's printer driver
 * package into it, through the platform layer's path mapping, its store and the registry and
 * spooler calls. Install checks the model, the required files and every library and program of the
 * build before it touches the machine. It then makes the machine, writes a mark file, copies each
 * package file into the driver folder by writing a temporary file and renaming it, and registers
 * the monitor, driver, printer, driver package and uninstall entry in that order. The mark is
 * removed only when every step succeeded, so InstallCutOff can report an install that stopped part
 * way.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "image_check.h"
#include "installer/installer.h"
#include "installer/library_calls.h"
#include "platform/machine.h"
#include "platform/store.h"
#include "platform/testhooks.h"
#include "platform/text.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace installer {
namespace {

constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* kMonitorsKey = "System\\CurrentControlSet\\Control\\Print\\Monitors";
// The one port that printers of this machine are added on; InitMachine creates it and its folder
// before RegisterPrinter names it.
constexpr const char* kPort = "USB001";
// The catalog root's folder of the catalogs of installed INFs.
#define INSTALLER_CATALOG_FOLDER "C:\\Windows\\System32\\CatRoot\\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}"

// InitMachine maps and makes each of these with its parents. create_directories succeeds when the
// folder already exists, so a machine that is already made passes this step again.
const char* const kMachineFolders[] = {
    "C:\\Windows\\System32\\spool\\drivers\\x64\\3",
    "C:\\Windows\\System32\\spool\\drivers\\W32X86\\3",
    "C:\\Windows\\System32\\spool\\PRINTERS",
    "C:\\Windows\\System32\\DriverStore\\FileRepository",
    INSTALLER_CATALOG_FOLDER,
    "C:\\Windows\\INF",
    "C:\\Windows\\Temp",
    "C:\\Ports",
};

// The only failure sets `error`, so callers can return false without a message of their own.
bool HostOf(const std::string& windowsPath, fs::path& host, std::string& error) {
    if (platform::MapPath(std::string_view(windowsPath), host)) return true;
    error = "cannot map " + windowsPath + " into the machine";
    return false;
}

bool SetString(HKEY key, const char16_t* name, const std::string& value) {
    std::u16string wide = platform::ToUtf16(value);
    // REG_SZ data counts the closing zero: "abc" is 3 UTF-16 units plus one, 8 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

bool SetDword(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) == ERROR_SUCCESS;
}

bool CreateKey(HKEY root, const std::string& path, HKEY& key) {
    // Creates the key, or opens it when it exists, with full access; the caller must close it.
    return RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS;
}

std::string DriverFolder() {
    WCHAR dir[MAX_PATH];
    DWORD needed = 0;
    // The buffer holds MAX_PATH UTF-16 units and is passed as its size in bytes. Any failure gives
    // an empty string, which Install reports. The version-3 subfolder is appended here, not by the
    // spooler.
    if (!GetPrinterDriverDirectoryW(nullptr, SPOOL_ENVIRONMENT_X64, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &needed))
        return {};
    return platform::ToUtf8(platform::WideView(dir)) + "\\3";
}

// Copies the file's bytes and permissions to `to` (made or emptied), telling why a write
// failed as the system says it (a full disk as ENOSPC or EFBIG, where a copy through the
// kernel may say only EIO).
void CopyBytes(const fs::path& from, const fs::path& to, std::error_code& ec) {
    ec.clear();
    // Permissions are read before anything is opened, so a missing source is reported from its
    // status. Only the 0777 bits are passed at creation, where the umask can narrow them, and the
    // full set is applied at the end.
    const fs::perms perms = fs::status(from, ec).permissions();
    if (ec) return;
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        ec.assign(errno, std::generic_category());
        return;
    }
    // O_TRUNC empties a leftover from an earlier copy. The copy uses file descriptors directly, so
    // a failing write keeps the errno the kernel gave.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(perms) & 0777);
    if (out < 0) {
        ec.assign(errno, std::generic_category());
        ::close(in);
        return;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        // A read interrupted by a signal is retried; zero means end of file, and a negative result
        // ends the copy with its errno.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) ec.assign(errno, std::generic_category());
            break;
        }
        // write may take fewer bytes than asked, so the rest of each 64 KiB chunk is written until
        // all of it is out or an error is set.
        for (ssize_t done = 0; done < got && !ec;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) ec.assign(errno, std::generic_category());
            else done += put;
        }
        if (ec) break;
    }
    // Closing can report a delayed write error, which counts only when no earlier one was set; the
    // input is closed in every case.
    if (::close(out) != 0 && !ec) ec.assign(errno, std::generic_category());
    ::close(in);
    if (!ec) fs::permissions(to, perms, ec);
}

// The mark an install leaves in the machine folder while it runs.
fs::path CutOffMark(const std::string& modelCode) {
    // There is one mark per model code in the machine's root folder, so installs of different
    // models do not see each other's marks.
    return platform::MachineRoot() / ("install-" + modelCode + ".incomplete");
}

bool WriteMarkFile(const fs::path& mark, std::string& error) {
    // ofstream keeps no error code, so the reason is read from errno once the stream has failed,
    // and a full disk is worded by NoSpaceWords.
    std::ofstream out(mark, std::ios::binary | std::ios::trunc);
    out << "an install of this model is under way, or was cut off\n";
    out.close();
    if (out) return true;
    const int why = errno;
    error = "cannot write " + mark.string() + ": " +
            (IsNoSpace(std::error_code(why, std::generic_category())) ? NoSpaceWords(mark.parent_path())
                                                                       : std::string(std::strerror(why)));
    return false;
}

// Puts a copy of `from` at `to` as a new file: written beside it under a temporary name and
// renamed over it, so that a process that has the old file loaded as a library keeps its
// own unchanged (a copy over it in place would change the loaded library's pages). A failure
// names the file that failed, `from` or `shownTo` (the target as the machine names it), and why.
bool ReplaceWithCopy(const fs::path& from, const fs::path& to, const std::string& shownTo, std::string& error) {
    std::error_code ec;
    // The source is opened first, so an unreadable build file is named as the build's, with its
    // own reason, before anything is written into the machine.
    if (std::ifstream in(from, std::ios::binary); !in) {
        error = "cannot read " + from.string() + ": " + std::strerror(errno);
        return false;
    }
    fs::path temporary = to;
    // The temporary file sits in the target's own folder, so the rename stays within one
    // filesystem: A.DLL is written as A.DLL.new and then renamed to A.DLL.
    temporary += ".new";
    CopyBytes(from, temporary, ec);
    if (ec) {
        // The message names the temporary file by its machine path, as the machine shows it, not
        // by its host path.
        error = "cannot write " + shownTo + ".new: " +
                (IsNoSpace(ec) ? NoSpaceWords(to.parent_path()) : ec.message());
    } else {
        fs::rename(temporary, to, ec);
        if (ec) error = "cannot replace " + shownTo + ": " + ec.message();
    }
    // After any failure the half-written temporary file is removed, so a rerun starts without it;
    // the old target is left as it was.
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return !ec;
}

// One file of the build that the installation copies beside the driver.
struct PackageFile {
    fs::path from;
    std::string name;  // as installed
    // Install logs its line about the package's own files before the first file with this flag
    // cleared.
    bool deliverable;  // one of the package's own files (else of model/, helpers/ or pictures/)
};

// The package's files that the build has: its deliverables, then the regular files of model/,
// helpers/ and pictures/ (when there), each folder's in name order.
std::vector<PackageFile> PackageFiles(const fs::path& bin, const std::string& modelCode,
                                      std::vector<std::string>& notBuilt) {
    // A deliverable the build lacks goes to notBuilt instead of failing, because Install has
    // already refused any missing required file. A folder that is absent or cannot be opened adds
    // no files.
    std::vector<PackageFile> files;
    std::error_code ec;
    for (const auto& name : DeliverableNames(modelCode)) {
        if (fs::is_regular_file(bin / name, ec))
            files.push_back({bin / name, name, true});
        else
            notBuilt.push_back(name);
    }
    for (const char* folder : {"model", "helpers", "pictures"}) {
        if (!fs::is_directory(bin / folder, ec)) continue;
        std::vector<fs::path> found;
        for (auto& entry : fs::directory_iterator(bin / folder, ec))
            if (entry.is_regular_file()) found.push_back(entry.path());
        // Sorting gives each folder's files in name order, so the copies and the dependent-file
        // list come out in the same order on every run.
        std::sort(found.begin(), found.end());
        for (const auto& file : found) files.push_back({file, file.filename().string(), false});
    }
    return files;
}

// No separator before the first name: {"a","b","c"} gives "a, b, c", and an empty list gives an
// empty string.
std::string Joined(const std::vector<std::string>& names, const std::string& between = ", ") {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : between) + name;
    return out;
}

// Why a library that loads cannot serve its callers: the functions they look up that it lacks.
std::string CallsProblem(const PackageFile& file, const std::vector<LibraryCalls>& calls) {
    // Only the first entry whose name matches the file's, ignoring case, is checked; a library
    // that no caller looks up by name has no problem here.
    for (const auto& library : calls) {
        if (!platform::EqualsIgnoreCase(std::string_view(file.name), std::string_view(library.name))) continue;
        const std::vector<std::string> missing = MissingFunctions(file.from, library);
        if (missing.empty()) return {};
        return "is not " + library.role + " of the package: it lacks " + Joined(missing) + " (looked up in it by " +
               library.callers + ")";
    }
    return {};
}

// Each library and program among the files that cannot be loaded here, or a library that
// lacks a function its callers look up, with why; checked before anything is installed.
std::vector<std::string> UnusableImages(const fs::path& bin, const std::vector<PackageFile>& files,
                                        const std::string& modelCode) {
    // Data files are skipped. A library must first be loadable before its lookups are checked, so
    // each file reports at most one problem, named by its path under the build folder.
    const std::vector<LibraryCalls> calls = PackageLibraryCalls(modelCode);
    std::vector<std::string> problems;
    for (const auto& file : files) {
        ImageKind kind;
        if (!ImageKindOf(file.name, kind)) continue;
        std::string problem = ImageProblem(file.from, kind);
        if (problem.empty() && kind == ImageKind::Library) problem = CallsProblem(file, calls);
        if (!problem.empty()) problems.push_back(file.from.lexically_relative(bin).string() + " " + problem);
    }
    return problems;
}

std::string Hex8(const std::string& text) {
    // Each byte is xored into a 32-bit value, which is then multiplied, wrapping modulo 2^32; the
    // result is printed as eight lower-case hex digits. The same model code always gives the same
    // store folder name, so a repeated install writes into the same folder.
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    char out[9];
    std::snprintf(out, sizeof out, "%08x", h);
    return out;
}

std::string Lower(std::string text) {
    // Only ASCII letters are lowered, whatever the locale.
    for (auto& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

bool RegisterDriver(const Model& model, const std::string& folder, const std::vector<std::string>& files,
                    const std::string& monitorName, std::string& error) {
    // The driver, data and configuration files have their own fields, so they are left out of the
    // dependent files; the names are compared without regard to case.
    std::string driverFile = model.code + ".DLL", dataFile = model.code + ".DAT", configFile = model.code + "UI.DLL";
    std::u16string dependents;
    for (const auto& file : files) {
        if (platform::EqualsIgnoreCase(std::string_view(file), std::string_view(driverFile)) ||
            platform::EqualsIgnoreCase(std::string_view(file), std::string_view(dataFile)) ||
            platform::EqualsIgnoreCase(std::string_view(file), std::string_view(configFile)))
            continue;
        // The dependent files form a zero-separated list closed by one more zero: "A.DLL", "B.DAT"
        // becomes A.DLL\0B.DAT\0\0, and with no dependents it is a single zero.
        dependents += platform::ToUtf16(file);
        dependents.push_back(0);
    }
    dependents.push_back(0);
    std::u16string name = platform::ToUtf16(model.displayName);
    std::u16string driverPath = platform::ToUtf16(folder + "\\" + driverFile);
    std::u16string dataPath = platform::ToUtf16(folder + "\\" + dataFile);
    std::u16string configPath = platform::ToUtf16(folder + "\\" + configFile);
    std::u16string monitor = platform::ToUtf16(monitorName);
    // info only points into the strings above, so they must live until AddPrinterDriverW returns.
    DRIVER_INFO_3W info{};
    info.cVersion = SPOOL_DRIVER_VERSION;
    info.pName = name.data();
    info.pEnvironment = const_cast<LPWSTR>(SPOOL_ENVIRONMENT_X64);
    info.pDriverPath = driverPath.data();
    info.pDataFile = dataPath.data();
    info.pConfigFile = configPath.data();
    info.pDependentFiles = dependents.data();
    info.pMonitorName = monitor.data();
    info.pDefaultDataType = const_cast<LPWSTR>(u"RAW");
    if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info))) {
        error = "cannot register the driver (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

bool RegisterMonitor(const Model& model, const std::string& monitorName, std::string& error) {
    std::u16string name = platform::ToUtf16(monitorName);
    std::u16string dll = platform::ToUtf16(Lower(model.code) + "lm.dll");
    MONITOR_INFO_2W info{name.data(), const_cast<LPWSTR>(SPOOL_ENVIRONMENT_X64), dll.data()};
    // A monitor that is already registered counts as success, so a repeated install passes this
    // step. Its library is named as the lower-case model code plus "lm.dll".
    if (!AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)) && GetLastError() != ERROR_PRINT_MONITOR_ALREADY_INSTALLED) {
        error = "cannot register the language monitor (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

bool RegisterPrinter(const Model& model, std::ostream& log, std::string& error) {
    std::u16string printerName = platform::ToUtf16(model.printerName);
    std::u16string driverName = platform::ToUtf16(model.displayName);
    std::u16string port = platform::ToUtf16(kPort);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    // An existing printer is kept with its settings and only its missing printer data is added.
    // Otherwise a local printer on USB001 is added, with the winprint processor and the RAW data
    // type.
    if (OpenPrinterW(printerName.c_str(), &printer, &all)) {
        log << "  printer \"" << model.printerName << "\" exists; keeping it\n";
    } else {
        PRINTER_INFO_2W info{};
        info.pPrinterName = printerName.data();
        info.pPortName = port.data();
        info.pDriverName = driverName.data();
        info.pPrintProcessor = const_cast<LPWSTR>(u"winprint");
        info.pDatatype = const_cast<LPWSTR>(u"RAW");
        info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        if (!printer) {
            error = "cannot add the printer (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        log << "  added printer \"" << model.printerName << "\" on " << kPort << "\n";
    }
    // Values already there (kept up to date by the printer's peer) stay as they are.
    for (const auto& value : InitialPrinterData(model)) {
        std::u16string name = platform::ToUtf16(value.name);
        DWORD needed = 0;
        // Only a value reported as not found is written; any other answer, success or another
        // error, leaves that value as it is.
        if (GetPrinterDataW(printer, name.c_str(), nullptr, nullptr, 0, &needed) != ERROR_FILE_NOT_FOUND) continue;
        DWORD result = SetPrinterDataW(printer, name.c_str(), value.type, value.bytes.data(),
                                       static_cast<DWORD>(value.bytes.size()));
        if (result != ERROR_SUCCESS) {
            // The handle is closed on every return once it was obtained.
            ClosePrinter(printer);
            error = "cannot set printer data \"" + value.name + "\" (error " + std::to_string(result) + ")";
            return false;
        }
    }
    ClosePrinter(printer);
    return true;
}

// Writes a text file at a Windows path of the machine, making its folder.
bool WriteMachineFile(const std::string& windowsPath, const std::string& text, std::string& error) {
    fs::path host;
    if (!HostOf(windowsPath, host, error)) return false;
    std::error_code ec;
    // A folder that cannot be made is not reported here: fopen then fails, and the message names
    // the file.
    fs::create_directories(host.parent_path(), ec);
    FILE* file = std::fopen(host.c_str(), "wb");
    // A short fwrite and a failing fclose, which flushes buffered bytes, both count as a failed
    // write; no reason is given.
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        if (file) std::fclose(file);
        error = "cannot write " + windowsPath;
        return false;
    }
    if (std::fclose(file) != 0) {
        error = "cannot write " + windowsPath;
        return false;
    }
    return true;
}

// Lines end in CR LF. The catalog named here is the lower-case model code plus ".cat", the name
// RegisterPackage and RegisterOemInf write the catalog under, and the model line joins the display
// name, the model code and the hardware ID.
std::string InfText(const Model& model) {
    return "; Driver package of the " + model.displayName + " printer driver.\r\n[Version]\r\nSignature=\"$Windows NT$\"\r\n"
           "Class=Printer\r\nProvider=Qelo\r\nCatalogFile=" + Lower(model.code) + ".cat\r\n\r\n[Manufacturer]\r\n"
           "Qelo=Models,NTamd64\r\n\r\n[Models.NTamd64]\r\n\"" + model.displayName + "\"=" + model.code + "," +
           model.hardwareId + "\r\n";
}

std::string CatalogText(const Model& model) {
    return "Catalog of the " + model.displayName + " driver package: " + model.infName + "\r\n";
}

// Systems of the NT platform up to major version 5 have no driver store: the INF is
// installed as the next free "oem<N>.inf" of the Windows INF folder, with its precompiled
// companion naming the original INF, and its catalog under that name in the catalog root.
bool OldSystem() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // A failing version query counts as a newer system, so the driver store is used.
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion <= 5;
}

bool RegisterOemInf(const Model& model, std::string& error) {
    const std::string infFolder = "C:\\Windows\\INF\\";
    // The exact text of the companion file identifies the model's INF, and a later install finds
    // its number by comparing this text.
    const std::string pnfText = "OriginalInfName=" + model.infName + "\r\nOriginalCatalogName=" + Lower(model.code) + ".cat\r\n";
    // A repeated install takes the number the model's INF has already.
    int number = -1;
    // Numbers are tried from 0, and the loop stops at the first number whose INF is missing or
    // whose companion matches. With oem0 of another package, oem1 of this model and no oem2, the
    // answer is 1. At most ten thousand numbers are tried.
    for (int n = 0; n < 10000 && number < 0; ++n) {
        fs::path inf, pnf;
        if (!HostOf(infFolder + "oem" + std::to_string(n) + ".inf", inf, error) ||
            !HostOf(infFolder + "oem" + std::to_string(n) + ".pnf", pnf, error))
            return false;
        std::error_code ec;
        if (!fs::exists(inf, ec)) {
            number = n;
            break;
        }
        std::ifstream in(pnf, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text == pnfText) number = n;
    }
    if (number < 0) {
        error = "no free oem INF name";
        return false;
    }
    const std::string stem = "oem" + std::to_string(number);
    // The INF, its companion and its catalog are written in that order; the first failure stops
    // the rest and leaves its message in `error`.
    return WriteMachineFile(infFolder + stem + ".inf", InfText(model), error) &&
           WriteMachineFile(infFolder + stem + ".pnf", pnfText, error) &&
           WriteMachineFile(std::string(INSTALLER_CATALOG_FOLDER) + "\\" + stem + ".cat",
                            CatalogText(model), error);
}

bool RegisterPackage(const Model& model, std::string& error) {
    if (OldSystem()) return RegisterOemInf(model, error);
    // The store folder is named from the lower-cased INF name and the model code's hash:
    // RT310VE.inf gives "rt310ve.inf_amd64_" followed by eight hex digits.
    std::string folder = "C:\\Windows\\System32\\DriverStore\\FileRepository\\" + Lower(model.infName) + "_amd64_" +
                         Hex8(model.code);
    std::string inf = folder + "\\" + model.infName;
    // The INF and the package's catalog, which signs its files.
    if (!WriteMachineFile(inf, InfText(model), error) ||
        !WriteMachineFile(folder + "\\" + Lower(model.code) + ".cat", CatalogText(model), error))
        return false;
    // Recorded only after both files are written, naming the driver the package provides.
    platform::store::AddDriverPackage(inf, {model.displayName});
    return true;
}

bool RegisterUninstallEntry(const Model& model, const std::string& folder, std::string& error) {
    HKEY key = nullptr;
    if (!CreateKey(HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + model.displayName + " Printer Driver", key)) {
        error = "cannot create the uninstall entry";
        return false;
    }
    // The uninstaller's path is quoted and followed by the model's switches, for example
    // "...\rt310veuninst.exe" /U /R /310VE.
    std::string uninstaller = folder + "\\" + Lower(model.code) + "uninst.exe";
    bool ok = SetString(key, u"DisplayName", model.displayName + " Printer Driver") &&
              SetString(key, u"UninstallString", "\"" + uninstaller + "\" " + model.switches) &&
              SetString(key, u"Publisher", model.displayName.substr(0, model.displayName.find(' '))) &&
              SetString(key, u"DisplayVersion", "1.00") && SetDword(key, u"NoModify", 1) && SetDword(key, u"NoRepair", 1);
    // The key is closed whether or not every value was written; the && chain stops at the first
    // value that fails.
    RegCloseKey(key);
    if (!ok) error = "cannot write the uninstall entry";
    return ok;
}

}  // namespace

bool IsNoSpace(std::error_code error) {
    // Only generic-category codes count, so an error of another category never reads as a full
    // disk, even when its number matches.
    return error.category() == std::generic_category() &&
           (error.value() == ENOSPC || error.value() == EDQUOT || error.value() == EFBIG);
}

std::string NoSpaceWords(const fs::path& folder) { return "no space left on the device that holds " + folder.string(); }

bool InitMachine(std::string& error) {
    // The store is opened first because the port calls below need it; the folder and key steps
    // that follow each create or open.
    if (!platform::store::Open(&error)) return false;
    std::error_code ec;
    for (const char* folder : kMachineFolders) {
        fs::path host;
        if (!HostOf(folder, host, error)) return false;
        fs::create_directories(host, ec);
        if (ec) {
            error = "cannot create " + std::string(folder) + ": " + ec.message();
            return false;
        }
    }
    // Store calls report failure by throwing, and the exception's message becomes `error`. A port
    // folder that cannot be mapped or made does not stop InitMachine.
    try {
        platform::store::AddPort(kPort);
        if (auto folder = platform::store::PortFolder(kPort)) {
            fs::path host;
            if (HostOf(*folder, host, error)) fs::create_directories(host, ec);
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // These keys are made empty here, so the later registration steps can create their entries
    // under them.
    for (const char* path : {kUninstallKey, kMonitorsKey, "Software\\Classes"}) {
        HKEY key = nullptr;
        if (!CreateKey(HKEY_LOCAL_MACHINE, path, key)) {
            error = std::string("cannot create registry key ") + path;
            return false;
        }
        RegCloseKey(key);
    }
    // The user making the machine is logged on at it: its profile gets its volatile environment.
    platform::Account account = platform::ProcessAccount();
    if (!platform::LogOnAccount(account.name)) {
        error = "cannot log on " + platform::ToUtf8(account.name) + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

bool Install(const InstallOptions& options, std::ostream& log, std::string& error) {
    Model model;
    // An empty modelCode option means the model this build was made for.
    std::string code = options.modelCode.empty() ? BuildModelCode() : options.modelCode;
    if (!FindModel(code, model)) {
        error = "unknown model code " + code;
        return false;
    }
    std::error_code ec;
    if (!fs::is_directory(options.buildBin, ec)) {
        error = "no build folder at " + options.buildBin.string();
        return false;
    }
    std::vector<std::string> missing;
    // Every missing required file is collected, so the message names all of them at once, not just
    // the first.
    for (const auto& name : options.required)
        if (!fs::is_regular_file(options.buildBin / name, ec)) missing.push_back(name);
    if (!missing.empty()) {
        error = "the build at " + options.buildBin.string() + " lacks " + Joined(missing) +
                "; build the package first (make build)";
        return false;
    }
    std::vector<std::string> notBuilt;
    const std::vector<PackageFile> files = PackageFiles(options.buildBin, model.code, notBuilt);
    // Every image is checked before InitMachine, so a refused build leaves the machine as it was,
    // or unmade.
    if (auto unusable = UnusableImages(options.buildBin, files, model.code); !unusable.empty()) {
        error = "the build at " + options.buildBin.string() + " cannot be installed: " + Joined(unusable, "; ") +
                "; nothing is installed (build the package again: make build)";
        return false;
    }
    if (!InitMachine(error)) return false;
    std::string folder = DriverFolder();
    fs::path folderHost;
    // HostOf writes its own message; only an empty driver folder needs the general one.
    if (folder.empty() || !HostOf(folder, folderHost, error)) {
        if (error.empty()) error = "no printer driver directory";
        return false;
    }
    fs::create_directories(folderHost, ec);
    // A folder standing where a file goes is told before anything is copied.
    for (const auto& file : files) {
        // symlink_status looks at the entry itself, so a link to a folder is not taken for a
        // folder. A real folder in a file's place would make that file's rename fail after earlier
        // files had been copied.
        if (fs::is_directory(fs::symlink_status(folderHost / file.name, ec))) {
            error = "cannot install " + file.name + ": " + folder + "\\" + file.name +
                    " is a folder; move it away and install again";
            return false;
        }
    }
    // The mark of an install under way: one that a kill cut off is completed by the next
    // install, and an uninstall without an entry knows there is a package to remove.
    const fs::path cutOff = CutOffMark(model.code);
    // A mark left from before means an earlier install stopped between writing it and its last
    // step; this run repeats every step.
    if (fs::exists(cutOff, ec)) log << "Completing the install of " << model.displayName << " that was cut off\n";
    if (!WriteMarkFile(cutOff, error)) return false;
    log << "Installing " << model.displayName << " into " << folder << "\n";

    std::vector<std::string> installed;
    bool toldDeliverables = false;
    // Logs the deliverables copied so far and those the build lacks, once: before the first
    // non-deliverable file, or after the loop when every file is a deliverable or there are none.
    auto tellDeliverables = [&] {
        log << "  this build has " << (installed.empty() ? "none of the package's libraries" : Joined(installed));
        if (!notBuilt.empty()) log << "; not part of it yet: " << Joined(notBuilt);
        log << "\n";
        toldDeliverables = true;
    };
    for (const auto& file : files) {
        if (!file.deliverable && !toldDeliverables) tellDeliverables();
        // The first failing copy stops the install and leaves the mark, so InstallCutOff reports
        // the install until a later one completes.
        if (!ReplaceWithCopy(file.from, folderHost / file.name, folder + "\\" + file.name, error)) return false;
        installed.push_back(file.name);
        log << "  copied " << file.name << "\n";
    }
    if (!toldDeliverables) tellDeliverables();
    // An install stopped here has every file copied and nothing registered; the mark it leaves
    // makes the next install redo all of it.
    platform::testing::KillPoint("install-files-copied");

    std::string monitorName = model.displayName + " Language Monitor";
    // The monitor is registered before the driver, which names it, and the driver before the
    // printer, which names the driver.
    try {
        if (!RegisterMonitor(model, monitorName, error)) return false;
        // `installed` holds the names of every file copied, so each becomes a dependent file
        // unless it is the driver, data or configuration file.
        if (!RegisterDriver(model, folder, installed, monitorName, error)) return false;
        log << "  registered driver \"" << model.displayName << "\" and monitor \"" << monitorName << "\"\n";
        if (!RegisterPrinter(model, log, error)) return false;
        platform::testing::KillPoint("install-printer-registered");
        if (!RegisterPackage(model, error)) return false;
        if (!RegisterUninstallEntry(model, folder, error)) return false;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    log << "  uninstall entry \"" << model.displayName << " Printer Driver\"\n";
    // The mark is removed only after every registration has succeeded; a failure to remove it is
    // ignored.
    fs::remove(cutOff, ec);
    return true;
}

bool InstallCutOff(const std::string& modelCode) {
    std::error_code ec;
    // Only the mark's existence counts; an error while checking reads as no cut-off install.
    return fs::exists(CutOffMark(modelCode), ec);
}

void ForgetCutOffInstall(const std::string& modelCode) {
    std::error_code ec;
    fs::remove(CutOffMark(modelCode), ec);
}

}  // namespace installer
