// printhost init and install: the machine and the package in it.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "platform/store.h"
#include "platform/text.h"
#include "printhost.h"
#include "windows.h"

#ifndef PRINTHOST_BUILT_FILES
#define PRINTHOST_BUILT_FILES ""
#endif
#ifndef PRINTHOST_PACKAGE_DIR
#define PRINTHOST_PACKAGE_DIR "lib/printhost"
#endif

namespace fs = std::filesystem;

namespace printhost {
namespace {

struct InstallChoices {
    std::string from;
    std::string model;
};

// The files of the package this build makes, relative to its bin folder.
std::vector<std::string> BuiltFiles() {
    std::vector<std::string> files;
    std::string text = PRINTHOST_BUILT_FILES;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('|', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) files.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return files;
}

// Where the built package is: beside this program in a build, or in lib/printhost/ of the
// prefix an installed printhost lives under ("make install").
fs::path DefaultPackageFolder(const fs::path& self) {
    fs::path bin = self.parent_path();
    std::error_code ec;
    fs::path installed = bin.parent_path() / PRINTHOST_PACKAGE_DIR;
    if (!fs::exists(bin / (std::string(PRINTHOST_MODEL_CODE) + ".DLL"), ec) && fs::is_directory(installed, ec))
        return installed;
    return bin;
}

// A machine's store that cannot be used is kept beside under a free name (its SQLite files
// with it, so that it opens as it was) and a new one is made: init starts the machine anew
// without losing what was there. False, with the reason said, when the store must stay.
bool SetDamagedStoreAside(Context& c) {
    namespace store = platform::store;
    const fs::path database = c.machine / "machine.db";
    std::error_code ec;
    if (!fs::exists(database, ec)) return true;
    store::SetMayCreate(false);
    std::string problem;
    const store::Health health = store::Check(&problem);
    store::SetMayCreate(true);
    store::Close();
    const bool hasLog = fs::exists(fs::path(database.string() + "-wal"), ec) && fs::file_size(database.string() + "-wal", ec) > 0;
    if (health == store::Health::Sound || (health == store::Health::Empty && fs::file_size(database, ec) == 0 && !hasLog))
        return true;
    if (health != store::Health::Damaged && health != store::Health::Empty) {
        c.err << "printhost init: " << StoreProblem(problem) << "\n";
        return false;
    }
    fs::path kept;
    for (int n = 1; kept.empty() || fs::exists(kept, ec) || fs::exists(kept.string() + "-wal", ec); ++n)
        kept = c.machine / ("machine.db.damaged" + (n > 1 ? std::to_string(n) : std::string()));
    for (const char* suffix : {"-wal", "-shm", ""}) {
        const fs::path from = database.string() + suffix;
        if (!fs::exists(from, ec)) continue;
        fs::rename(from, kept.string() + suffix, ec);
        if (ec) {
            c.err << "printhost init: cannot keep the damaged store " << from.string() << " aside: " << ec.message() << "\n";
            return false;
        }
    }
    c.out << "The machine's store could not be used (" << StoreProblem(problem) << "); kept it as " << kept.string()
          << " and made a new one\n";
    return true;
}

int Init(Context& c) {
    // The machine's folder first, so that a folder that cannot be made, or one that is there
    // but cannot be written, is told in words before the store is touched.
    if (auto problem = MachinePathProblem(c.machine)) {
        c.err << "printhost init: " << *problem << "\n";
        return kFailed;
    }
    std::error_code ec;
    fs::create_directories(c.machine, ec);
    if (ec) {
        c.err << "printhost init: " << FolderProblem(c.machine, ec) << "\n";
        return kFailed;
    }
    if (auto problem = MachineWriteProblem(c.machine)) {
        c.err << "printhost init: " << *problem << "\n";
        return kFailed;
    }
    if (!SetDamagedStoreAside(c)) return kFailed;
    std::string error;
    if (!installer::InitMachine(error)) {
        c.err << "printhost init: " << error << "\n";
        return kFailed;
    }
    c.out << "Machine ready at " << c.machine.string() << "\n";
    return kOk;
}

// Whether the machine holds the model's package: its driver library is in the driver folder.
bool HoldsThePackage(const std::string& modelCode) {
    WCHAR folder[MAX_PATH] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed))
        return false;
    const std::u16string driver =
        std::u16string(platform::WideView(folder)) + u"\\3\\" + platform::ToUtf16(modelCode) + u".DLL";
    return GetFileAttributesW(driver.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int InstallPackage(Context& c, const std::string& command, const std::string& from, const std::string& model) {
    installer::InstallOptions options;
    options.buildBin = from.empty() ? DefaultPackageFolder(c.self) : fs::absolute(from);
    options.modelCode = model;
    std::error_code ec;
    if (!fs::is_directory(options.buildBin, ec))
        return UsageError(c, command, "no build folder at " + options.buildBin.string());
    // The files this build makes must all be there; a different model's package is checked
    // by what the installer knows of it.
    if (options.modelCode.empty() || options.modelCode == PRINTHOST_MODEL_CODE) options.required = BuiltFiles();
    // Over a package already in the machine: said, with where the new one comes from.
    if (HoldsThePackage(options.modelCode.empty() ? PRINTHOST_MODEL_CODE : options.modelCode))
        c.out << "The machine holds the package already: its files are replaced by the package from "
              << options.buildBin.string() << " (its printers and their settings are kept).\n";
    std::string error;
    if (!installer::Install(options, c.out, error)) {
        c.err << "printhost " << command << ": " << error << "\n";
        return kFailed;
    }
    c.out << "Installed.\n";
    return kOk;
}

namespace {

int Install(Context& c, const InstallChoices& choices) { return InstallPackage(c, "install", choices.from, choices.model); }

}  // namespace

void RegisterMachineCommands(CLI::App& app, Program& program) {
    auto* init = app.add_subcommand("init", "make a machine (its folders, store and registry)");
    init->footer(
        "Makes the machine folder with the Windows folders the package needs, the machine's\n"
        "store and its registry skeleton, and the port USB001. Repeating it does no harm. A store\n"
        "that cannot be read is kept beside as machine.db.damaged and a new one is made.");
    program.Bind(init, Needs::Nothing, Init);

    auto* install = app.add_subcommand("install", "install the built driver package into the machine");
    install->footer(
        "Copies the built deliverables, the model's data files (model/) and the helper\n"
        "libraries (helpers/) into the printer driver directory, registers the driver, its\n"
        "language monitor, the printer on port USB001 with its initial printer data, the driver\n"
        "package and the uninstall entry. Every part of the package that this build makes must\n"
        "be there, every library and program of it must be an image of this system, and each\n"
        "library must export the functions the package and the system look up in it (read from\n"
        "the file, which is neither loaded nor run): one that is empty, cut short, not of this\n"
        "system, a program in a library's place or lacking such a function is named with why,\n"
        "and nothing is installed. The package is found beside this program (or, for an\n"
        "installed printhost, in lib/printhost/ of its prefix) unless --from names the folder.");
    auto choices = std::make_shared<InstallChoices>();
    install->add_option("--from", choices->from, "the build's bin folder")->type_name("DIR");
    install->add_option("--model", choices->model, "the model code (default: this build's)")->type_name("CODE");
    program.Bind(install, Needs::Machine, [choices](Context& c) { return Install(c, *choices); });
}

}  // namespace printhost
