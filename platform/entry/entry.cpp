// main() of programs built for the machine. The program defines one of wWinMain, WinMain
// or wmain; the shim calls it with the command line the parent process gave, and ends
// the process with its result through ExitProcess, so that the parent sees the full
// 32-bit exit code.
#include <cstdio>
#include <string>

#include "windows.h"

extern "C" {
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) __attribute__((weak));
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) __attribute__((weak));
int wmain(int, WCHAR**) __attribute__((weak));
}

int main(int, char**) {
    platform::StartProgram();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    STARTUPINFOW startup;
    GetStartupInfoW(&startup);
    int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
    int result = 1;
    if (wWinMain) {
        auto tail = platform::CommandLineTail(GetCommandLineW());
        result = wWinMain(instance, nullptr, const_cast<LPWSTR>(tail.data()), show);
    } else if (WinMain) {
        std::string line = GetCommandLineA();
        auto tail = platform::CommandLineTail(std::u16string(line.begin(), line.end()));
        std::string ansiTail = line.substr(line.size() - tail.size());
        result = WinMain(instance, nullptr, ansiTail.data(), show);
    } else if (wmain) {
        int argc = 0;
        LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        result = wmain(argc, argv);
        LocalFree(argv);
    } else {
        std::fputs("this program has no wWinMain, WinMain or wmain\n", stderr);
    }
    ExitProcess(static_cast<UINT>(result));
}
