// Device installation calls over the machine's device list (the machine store's devices,
// which `printhost devices plug|unplug` fills): listing devices by their setup class or by a
// device interface class, and reading their hardware ids and other properties.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

#ifndef GUID_DEFINED
#define GUID_DEFINED
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
#endif
using LPGUID = GUID*;
using LPCGUID = const GUID*;

// The device interface class of USB devices, and the setup class of USB controllers and
// devices.
inline constexpr GUID GUID_DEVINTERFACE_USB_DEVICE = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
inline constexpr GUID GUID_DEVCLASS_USB = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

using HDEVINFO = void*;

#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
#define DIGCF_DEVICEINTERFACE 0x00000010

#define SPDRP_DEVICEDESC 0x00000000
#define SPDRP_HARDWAREID 0x00000001
#define SPDRP_COMPATIBLEIDS 0x00000002
#define SPDRP_CLASS 0x00000007
#define SPDRP_CLASSGUID 0x00000008
#define SPDRP_MFG 0x0000000B
#define SPDRP_FRIENDLYNAME 0x0000000C

struct SP_DEVINFO_DATA {
    DWORD cbSize;  // sizeof(SP_DEVINFO_DATA)
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

extern "C" {

// A snapshot of the devices of a setup class (ClassGuid), of a device interface class
// (DIGCF_DEVICEINTERFACE) or of every class (DIGCF_ALLCLASSES), the present ones only
// with DIGCF_PRESENT, and only those whose instance id starts with `enumerator` ("USB")
// when one is given. INVALID_HANDLE_VALUE on failure (a NULL class without
// DIGCF_ALLCLASSES is ERROR_INVALID_PARAMETER).
HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND parent, DWORD flags);
HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND parent, DWORD flags);
// ERROR_NO_MORE_ITEMS past the last device; data->cbSize must be sizeof(SP_DEVINFO_DATA)
// (ERROR_INVALID_USER_BUFFER).
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data);
// SPDRP_HARDWAREID and SPDRP_COMPATIBLEIDS (REG_MULTI_SZ), SPDRP_DEVICEDESC, SPDRP_CLASS,
// SPDRP_CLASSGUID (REG_SZ). A buffer too small: ERROR_INSUFFICIENT_BUFFER with the size in
// *requiredSize; a property the device lacks: ERROR_INVALID_DATA.
BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property,
                                              PDWORD propertyRegDataType, PBYTE propertyBuffer,
                                              DWORD propertyBufferSize, PDWORD requiredSize);
BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property,
                                              PDWORD propertyRegDataType, PBYTE propertyBuffer,
                                              DWORD propertyBufferSize, PDWORD requiredSize);
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set);

}  // extern "C"

namespace platform {

// "{A5DCBF10-6530-11D2-901F-00C04FB951ED}" and back (braces optional when read).
std::string GuidText(const GUID& guid);
bool ParseGuid(std::string_view text, GUID& guid);

}  // namespace platform

// ---- INF files ----
//
// An INF handle holds one or more INF files (SetupOpenAppendInfFile adds more). INF_STYLE_WIN4
// files carry a [Version] section with the signature "$Windows NT$" or "$Chicago$"
// (ERROR_WRONG_INF_STYLE otherwise). A file with no section at all (an empty one) is
// ERROR_GENERAL_SYNTAX; a line before the first section ERROR_EXPECTED_SECTION_NAME.
// An INF's original name and catalog are those its precompiled companion (the file of the
// same name with the extension ".pnf": lines "OriginalInfName=..." and
// "OriginalCatalogName=...") records; without one, the INF's own name and the CatalogFile of
// its [Version] section.
using HINF = void*;

#define INF_STYLE_NONE 0x00000000
#define INF_STYLE_OLDNT 0x00000001
#define INF_STYLE_WIN4 0x00000002

#define INFINFO_INF_SPEC_IS_HINF 1
#define INFINFO_INF_NAME_IS_ABSOLUTE 2

#define ERROR_EXPECTED_SECTION_NAME 0xE0000000L
#define ERROR_BAD_SECTION_NAME_LINE 0xE0000001L
#define ERROR_SECTION_NAME_TOO_LONG 0xE0000002L
#define ERROR_GENERAL_SYNTAX 0xE0000003L
#define ERROR_WRONG_INF_STYLE 0xE0000100L

struct SP_INF_INFORMATION {
    DWORD InfStyle;
    DWORD InfCount;
    BYTE VersionData[1];
};
using PSP_INF_INFORMATION = SP_INF_INFORMATION*;

struct SP_ORIGINAL_FILE_INFO_A {
    DWORD cbSize;  // sizeof(SP_ORIGINAL_FILE_INFO_A)
    char OriginalInfName[260];
    char OriginalCatalogName[260];
};
using PSP_ORIGINAL_FILE_INFO_A = SP_ORIGINAL_FILE_INFO_A*;
using PSP_ALTPLATFORM_INFO = void*;

extern "C" {

// INVALID_HANDLE_VALUE on failure, with the line of the fault in *errorLine when given.
HINF WINAPI SetupOpenInfFileA(PCSTR fileName, PCSTR infClass, DWORD infStyle, PUINT errorLine);
BOOL WINAPI SetupOpenAppendInfFileA(PCSTR fileName, HINF inf, PUINT errorLine);
void WINAPI SetupCloseInfFile(HINF inf);
// The INFs of a handle (INFINFO_INF_SPEC_IS_HINF) or of one file by its full path.
BOOL WINAPI SetupGetInfInformationA(LPCVOID infSpec, DWORD searchControl, PSP_INF_INFORMATION returnBuffer,
                                    DWORD returnBufferSize, PDWORD requiredSize);
// The full path of the INF at `infIndex`; sizes in characters with the zero.
BOOL WINAPI SetupQueryInfFileInformationA(PSP_INF_INFORMATION infInformation, UINT infIndex, PSTR returnBuffer,
                                          DWORD returnBufferSize, PDWORD requiredSize);
BOOL WINAPI SetupQueryInfOriginalFileInformationA(PSP_INF_INFORMATION infInformation, UINT infIndex,
                                                  PSP_ALTPLATFORM_INFO alternatePlatformInfo,
                                                  PSP_ORIGINAL_FILE_INFO_A originalFileInfo);

}  // extern "C"
