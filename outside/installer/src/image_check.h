// Whether a built library or program can be loaded here, told from its file alone: nothing of
// it is run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace installer {

enum class ImageKind { Library, Program };

// Why the file cannot be loaded on this system as a library (or started as a program) of the
// kind this build makes ("is empty", "is cut short: ..."); empty when it can.
std::string ImageProblem(const std::filesystem::path& file, ImageKind kind);

// The names the library at `file` exports: the defined, visible entries of its dynamic symbol
// table, read from the file. None when it has no such table.
std::vector<std::string> ExportedNames(const std::filesystem::path& file);

// The kind of image a package file is by its name (".dll" or ".exe", any case); false for a
// data file.
bool ImageKindOf(const std::string& fileName, ImageKind& kind);

}  // namespace installer
