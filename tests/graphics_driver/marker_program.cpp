// A stand-in for the outside programs in tests: it writes 10 bytes to the file named after
// /F with ".ran" appended (so that a test sees that it ran) and nothing to the file itself.
#include <string>

#include "platform/text.h"
#include "windows.h"

int wmain(int argc, WCHAR** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::u16string(platform::WideView(argv[i])) != u"/F") continue;
        const std::u16string path = std::u16string(platform::WideView(argv[i + 1])) + u".ran";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 3;
        DWORD written = 0;
        WriteFile(file, "0123456789", 10, &written, nullptr);
        CloseHandle(file);
        return 0;
    }
    return 1;
}
