// The installer stand-in: makes a machine (folders, store, registry skeleton) and installs
// the built package into it, as the package's own installer would on Windows.
//
// Installed layout:
//   C:\Windows\System32\spool\drivers\x64\3\   the deliverables, the model's data files
//                                              (bin/model/) and helper libraries (bin/helpers/)
//   driver "<DisplayName>" (Windows x64, version 3): driver <MODEL>.DLL, data <MODEL>.DAT,
//          config <MODEL>UI.DLL, every other installed file as a dependent file
//   monitor "<DisplayName> Language Monitor"
//   printer "<PrinterName>" on port USB001 (folder C:\Ports\USB001\) with its printer data
//   driver package C:\Windows\System32\DriverStore\FileRepository\<inf>_amd64_<hash>\ with the
//          model's INF file and its catalog (<model code lower-case>.cat), the package record
//          naming the driver
//   on systems up to major version 5 (no driver store) instead: C:\Windows\INF\oem<N>.inf with
//          its oem<N>.pnf naming the original INF, and the catalog as
//          C:\Windows\System32\CatRoot\{F750E6C3-38EE-11D1-85E5-00C04FC295EE}\oem<N>.cat
//   language monitor key HKLM\System\CurrentControlSet\Control\Print\Monitors\<monitor>
//   HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\<DisplayName> Printer Driver
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace installer {

// One model of the family, as the package's installer and uninstaller know it.
struct Model {
    std::string code;         // "RT310VE"
    std::string displayName;  // "Qelo RT-310 Series": the driver's name
    std::string printerName;  // "RT-310 Series"
    std::string infName;      // "RT310VE.inf"
    std::string switches;     // the uninstaller's command line, "/U /R /310VE"
    std::string hardwareId;   // "USB\Vid_9f2d&Pid_73da"
};

// The model with this code (case-insensitive); false when the family has none.
bool FindModel(const std::string& code, Model& model);
// The model whose driver (DisplayName) this is (case-insensitive).
bool FindModelByDriver(const std::string& driverName, Model& model);
// The model code this build was made for.
std::string BuildModelCode();

// One printer data value as installed: name, registry type and bytes.
struct DataValue {
    std::string name;
    uint32_t type;
    std::vector<uint8_t> bytes;
};
// The printer data a new printer of the model starts with.
std::vector<DataValue> InitialPrinterData(const Model& model);

// The files of the build that the package installs beside the driver, in install order (names
// as installed): the six deliverables and the outside resource library they read.
std::vector<std::string> DeliverableNames(const std::string& modelCode);

// Makes the current machine: its folders, store and registry skeleton, with the account
// that makes it logged on. Safe to repeat.
bool InitMachine(std::string& error);

// A full disk (ENOSPC, EDQUOT, or EFBIG from a file-size limit), and how it is told: "no
// space left on the device that holds DIR".
bool IsNoSpace(std::error_code error);
std::string NoSpaceWords(const std::filesystem::path& folder);

struct InstallOptions {
    std::filesystem::path buildBin;  // the build's bin folder
    std::string modelCode;           // empty: this build's
    // Files (relative to buildBin, e.g. "RT310VE.DLL", "model/RT310VE.DAT") that the build
    // makes: the installation fails, naming them, when any is missing.
    std::vector<std::string> required;
};

// Installs the package into the current machine (which must exist). Progress lines go to
// `log`, with one line naming the parts of the package found and those not built. Repeating it replaces the files and the registrations.
// Refused before anything is installed: a build lacking a required file, a library or program
// of it (a ".dll" or ".exe" file) that cannot be loaded on this system (empty, no ELF image,
// another machine's, cut short, a program in a library's place), a library lacking a function
// its callers look up in it (library_calls.h), each named with why, and a folder standing
// where a file goes. A copy that fails names the file that failed, the build's or the machine's, and why.
bool Install(const InstallOptions& options, std::ostream& log, std::string& error);
// Whether an install of the model began in the machine and did not end (killed): the next
// Install completes it, saying so.
bool InstallCutOff(const std::string& modelCode);
// Once the package is removed, no install of it is left to complete.
void ForgetCutOffInstall(const std::string& modelCode);

}  // namespace installer
