// A program with a wWinMain entry: writes the command line it was given and its show
// state to the file its first word names.
#include <cstdio>
#include <string>

#include "platform/machine.h"
#include "platform/text.h"
#include "windows.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
    std::u16string line = commandLine;
    auto blank = line.find(u' ');
    std::filesystem::path host;
    if (!platform::MapPath(std::u16string_view(line).substr(0, blank), host)) return 90;
    FILE* f = std::fopen(host.c_str(), "wb");
    if (!f) return 91;
    std::string text = "tail=" + platform::ToUtf8(line) + "\nshow=" + std::to_string(showCommand) +
                       "\ninstance=" + (instance == GetModuleHandleW(nullptr) ? "program" : "other") +
                       "\nprevious=" + (previous ? "set" : "null") + "\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return 7;
}
