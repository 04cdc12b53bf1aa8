// The simulated machine: every Windows path lives in one folder on disk.
//
// The folder is taken from the environment variable PRINTHOST_MACHINE; without it the
// default is "$HOME/.printhost/machine" (or "/tmp/printhost-machine" when HOME is unset).
// Drive letters are subfolders named by the upper-case letter ("C:\Windows" is
// "<root>/C/Windows"). Each existing path component is found case-insensitively, as on
// Windows; components that do not exist yet keep the spelling they were given. Both "\"
// and "/" separate components. A path that would leave the machine (".." past the drive
// root, a host absolute path such as "/etc/passwd", a UNC or device path) is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "win/types.h"

namespace platform {

// The machine folder (absolute). Created on first use.
std::filesystem::path MachineRoot();

// Replaces the machine folder for this process (tests); also sets PRINTHOST_MACHINE so
// that child processes use the same machine. An empty path returns to the environment.
// The current directory goes back to C:\, a folder every machine has.
void SetMachineRoot(const std::filesystem::path& root);
// A number that changes whenever SetMachineRoot is called: what was opened for one machine
// can tell cheaply whether the process has moved to another.
uint64_t MachineRootGeneration();

// A short name that identifies this machine among all machines on the computer; named
// kernel objects and shared memory use it so that two machines never meet.
std::string MachineTag();
// The tag of the machine in folder `root`.
std::string MachineTagOf(const std::filesystem::path& root);

// Removes the shared memory behind every named kernel object of the machine in folder
// `root`, for a machine that is being deleted once its processes have ended: a process
// killed outright leaves what it held behind, and no later process of that machine will
// open it again.
void RemoveMachineObjects(const std::filesystem::path& root);

enum class PathCheck {
    Plain,          // every component must be a valid Windows file name
    WildcardLeaf,   // the last component may hold '*' and '?'
};

// Maps a Windows path to its host path. On failure returns false and sets the last error
// (ERROR_INVALID_NAME for bad characters, ERROR_PATH_NOT_FOUND for a path that leaves
// the machine or is not a drive path, ERROR_FILENAME_EXCED_RANGE for over-long paths).
bool MapPath(std::u16string_view windowsPath, std::filesystem::path& hostPath,
             PathCheck check = PathCheck::Plain);
// The same for a UTF-8 path; malformed UTF-8 is ERROR_INVALID_NAME.
bool MapPath(std::string_view windowsPath8, std::filesystem::path& hostPath,
             PathCheck check = PathCheck::Plain);

// The Windows path ("C:\...") of a host path inside the machine; empty when the host
// path lies outside it.
std::u16string WindowsPathOf(const std::filesystem::path& hostPath);

// The current directory of the process, as a Windows path ("C:\" at start).
std::u16string CurrentDirectory();
bool SetCurrentDirectoryPath(std::u16string_view windowsPath);

}  // namespace platform
