// A stand-in for the outside programs in tests: it writes 10 bytes to the file named after
// /F with ".ran" appended (so that a test sees that it ran) and nothing to the file itself.
// Started as the preview program (its command line names a device with /P), it also leaves
// an answer file of 8 bytes, half a rectangle.
#include <string>

#include "platform/text.h"
#include "windows.h"

namespace {

bool WriteBytes(const std::u16string& path, const char* bytes, DWORD size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes, size, &written, nullptr) && written == size;
    CloseHandle(file);
    return ok;
}

}  // namespace

int wmain(int argc, WCHAR** argv) {
    std::u16string named;
    bool preview = false;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::u16string argument(platform::WideView(argv[i]));
        if (argument == u"/F") named = std::u16string(platform::WideView(argv[i + 1]));
        preview = preview || argument == u"/P";
    }
    if (named.empty()) return 1;
    if (!WriteBytes(named + u".ran", "0123456789", 10)) return 3;
    if (preview && !WriteBytes(named + u".rct", "\x10\0\0\0\x20\0\0\0", 8)) return 3;
    return 0;
}
