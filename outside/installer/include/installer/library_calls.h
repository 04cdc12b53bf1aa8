// The package's libraries and the functions their callers look up in them by name: the
// installer refuses a library that lacks one, before anything is installed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace installer {

struct LibraryCalls {
    std::string name;     // as installed, "RT310VECMND.DLL"
    std::string role;     // "the command library"
    std::string callers;  // who looks the functions up: "the graphics library"
    std::vector<std::string> functions;
};

// Every library of the model's package that is called by name (the deliverables, the resource
// library and the helper libraries), with what its callers look up in it.
std::vector<LibraryCalls> PackageLibraryCalls(const std::string& modelCode);

// The functions of `library` that the file at `path` does not export, read from its dynamic
// symbol table without loading it; all of them when it has no such table.
std::vector<std::string> MissingFunctions(const std::filesystem::path& path, const LibraryCalls& library);

}  // namespace installer
