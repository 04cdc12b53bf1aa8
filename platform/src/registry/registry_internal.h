// The registry's operations behind both the wide and the 8-bit entry points. Names and
// string data pass as UTF-8 (`narrow`: the caller sees UTF-8 string data too).
#pragma once

#include <optional>
#include <string>

#include "platform/store.h"
#include "win/registry.h"
#include "win/types.h"

namespace platform::registry {

// Opens `subKey` (absent or empty: the key itself; a predefined key then answers itself).
LONG OpenKey(HKEY hKey, const std::optional<std::string>& subKey, REGSAM sam, PHKEY result);
// Creates or opens `subKey` with the class and options given to the keys it creates.
LONG CreateKey(HKEY hKey, const std::string& subKey, const std::string& keyClass, DWORD options, REGSAM sam,
               PHKEY result, LPDWORD disposition);
LONG QueryValue(HKEY hKey, const std::string& name, LPDWORD type, LPBYTE data, LPDWORD cbData, bool narrow);
// `data` is the caller's buffer and `size` its count; string data of the 8-bit calls is
// UTF-8 (`narrow`). A REG_SZ or REG_EXPAND_SZ count that stops right before a zero in the
// caller's buffer takes that zero in.
LONG SetValue(HKEY hKey, const std::string& name, DWORD type, const BYTE* data, DWORD size, bool narrow);
LONG DeleteValue(HKEY hKey, const std::string& name);
LONG DeleteKey(HKEY hKey, const std::string& subKey);
LONG DeleteTree(HKEY hKey, const std::string& subKey);

template <class Ch>
LONG EnumKey(HKEY hKey, DWORD index, Ch* name, LPDWORD cchName, Ch* keyClass, LPDWORD cchClass, PFILETIME written);
template <class Ch>
LONG EnumValue(HKEY hKey, DWORD index, Ch* name, LPDWORD cchName, LPDWORD type, LPBYTE data, LPDWORD cbData);
template <class Ch>
LONG QueryInfoKey(HKEY hKey, Ch* keyClass, LPDWORD cchClass, LPDWORD subKeys, LPDWORD maxSubKey, LPDWORD maxClass,
                  LPDWORD values, LPDWORD maxValueName, LPDWORD maxValue, LPDWORD securityDescriptor,
                  PFILETIME written);

// Whether `key` is one of the predefined keys (recognised by the low 32 bits of the handle).
bool IsPredefined(HKEY key);

// The calls kept from 16-bit Windows, behind their 8-bit and wide forms (`narrow`: UTF-8
// text and sizes in bytes of UTF-8).
// RegOpenKey: without a subkey the handle passed in (also NULL), else MAXIMUM_ALLOWED.
LONG OpenKeyOld(HKEY hKey, const std::optional<std::string>& subKey, PHKEY result);
// RegSetValue: `text` as the REG_SZ default value of the subkey, made when missing.
LONG SetDefaultValue(HKEY hKey, const std::optional<std::string>& subKey, const BYTE* text, DWORD size, bool narrow);
// RegQueryValue: the default value of the subkey; a key without one reads as "".
LONG QueryDefaultValue(HKEY hKey, const std::optional<std::string>& subKey, LPBYTE data, PLONG cbData, bool narrow);

}  // namespace platform::registry
