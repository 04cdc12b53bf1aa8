// The models the uninstaller serves, chosen by the program's own file name.
#pragma once

#include <string_view>

namespace uninstall {

struct UninstallModelRow {
    const char* key;               // the program's file name without folder and extension
    const char* DisplayName;       // also the driver name and the name the printers use
    const char* InfName;
    const char* UninstallerTitle;  // also the framework's registry key
    const char* Switches;          // the only command line accepted
    const char* HardwareId;        // compared on its first 21 characters
};

// The row for a program path: its file name without extension compared case-insensitively
// with the keys in order; no match takes the last row.
const UninstallModelRow& RowForProgram(std::string_view path);
// The command line after the program name opens the dialog only when it equals the row's
// switches exactly.
bool CommandLineAccepted(const UninstallModelRow& row, std::string_view tail);

}  // namespace uninstall
