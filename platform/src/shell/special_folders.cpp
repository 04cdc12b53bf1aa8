// The special folders of the machine (the layout is in win/shlobj.h).
#include <filesystem>
#include <system_error>

#include "comdlg/dialog_frame.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "shell/shell_internal.h"
#include "win/security.h"

namespace platform::shell {

// Paths come from a fixed layout on drive C, with the profile at C:\Users\<effective account
// name>. Nothing here checks that they exist.
bool SpecialFolderPath(INT csidl, std::u16string& path) {
    std::u16string profile = u"C:\\Users\\" + platform::EffectiveAccount().name;
    switch (csidl) {
        case CSIDL_PROFILE: path = profile; return true;
        case CSIDL_APPDATA: path = profile + u"\\AppData\\Roaming"; return true;
        case CSIDL_LOCAL_APPDATA: path = profile + u"\\AppData\\Local"; return true;
        case CSIDL_PERSONAL: path = profile + u"\\Documents"; return true;
        case CSIDL_DESKTOPDIRECTORY: path = profile + u"\\Desktop"; return true;
        case CSIDL_COMMON_APPDATA: path = u"C:\\ProgramData"; return true;
        case CSIDL_WINDOWS: path = u"C:\\Windows"; return true;
        case CSIDL_SYSTEM: path = u"C:\\Windows\\System32"; return true;
        case CSIDL_PROGRAM_FILES: path = u"C:\\Program Files"; return true;
        default: return false;
    }
}

}  // namespace platform::shell

extern "C" {

BOOL WINAPI SHGetSpecialFolderPathW(HWND, LPWSTR out, INT csidl, BOOL create) {
    platform::comdlg::KeepLastError keep;
    std::u16string path;
    // Flag bits are stripped before the lookup. A path of MAX_PATH characters or more fails, so
    // what is copied always fits a MAX_PATH buffer with its terminator.
    if (!out || !platform::shell::SpecialFolderPath(csidl & ~CSIDL_FLAG_MASK, path) || path.size() >= MAX_PATH)
        return FALSE;
    // Creation is asked for either by the BOOL or by CSIDL_FLAG_CREATE. Errors from
    // create_directories are ignored, and success depends only on whether the host directory
    // exists afterwards.
    if (create || (csidl & CSIDL_FLAG_CREATE)) {
        std::filesystem::path host;
        std::error_code ec;
        if (!platform::MapPath(path, host)) return FALSE;
        std::filesystem::create_directories(host, ec);
        if (!std::filesystem::is_directory(host, ec)) return FALSE;
    } else if (!(csidl & CSIDL_FLAG_DONT_VERIFY) && !platform::comdlg::IsFolder(path)) {
        return FALSE;
    }
    // Every failure path returns before this point, leaving out untouched.
    std::copy(path.begin(), path.end(), out);
    out[path.size()] = 0;
    return TRUE;
}

}  // extern "C"
