// Stands in for the status monitor program in the tests: writes its own module path and its
// whole command line, one per line, into C:\monitor-started.txt and ends.
#include <string>

#include "windows.h"

extern "C" int wmain(int, WCHAR**) {
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string text = std::u16string(path) + u"\n" + GetCommandLineW() + u"\n";
    HANDLE file = CreateFileW(u"C:\\monitor-started.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(WCHAR)), &written, nullptr);
    CloseHandle(file);
    // Renamed when whole, so that the test never reads half a file.
    MoveFileW(u"C:\\monitor-started.tmp", u"C:\\monitor-started.txt");
    return 0;
}
