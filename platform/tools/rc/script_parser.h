// A resource script read into its resources (see script_parser.cpp for the language).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "resource_model.h"

namespace rc {

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
    // A fault on a line of the script: "line N: message".
    ScriptError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), line(line), message(message) {}
    int line = 0;  // 0 when the fault has no line
    std::string message;
};

struct FileResource {
    bool icon = false;  // else a bitmap
    uint16_t id = 0;
    std::filesystem::path path;
    uint16_t language = 0;
};

struct Script {
    std::vector<std::pair<uint16_t, Dialog>> dialogs;
    std::vector<TableString> strings;
    std::vector<std::pair<uint16_t, Menu>> menus;
    std::vector<FileResource> files;
    std::vector<std::filesystem::path> included;  // scripts read through #include
};

// Throws ScriptError with the line of the fault; for a script read from a file, a fault in
// an included script names that script and its own line.
Script ParseScript(const std::string& text, const std::filesystem::path& folder);
Script ParseScriptFile(const std::filesystem::path& path);

// Every resource of the script, with the bitmap and icon files read (ScriptError when a
// file is missing or not a BMP or ICO file we can take).
std::vector<Resource> CompileScript(const Script& script);

}  // namespace rc
