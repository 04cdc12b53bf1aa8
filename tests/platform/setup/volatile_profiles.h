// The profiles under HKEY_USERS that hold a volatile environment (the users logged on), in the
// order the registry lists them.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

inline std::vector<std::string> ProfilesWithVolatileEnvironment() {
    std::vector<std::string> out;
    char name[512];
    for (DWORD i = 0; RegEnumKeyA(HKEY_USERS, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_USERS, (std::string(name) + "\\Volatile Environment").c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            continue;
        out.push_back(name);
        RegCloseKey(key);
    }
    return out;
}
