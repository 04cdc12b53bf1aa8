// Device information sets over the machine's device list: snapshots of the devices of a
// class, enumerated one by one, with their registry properties.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/handles.h"
#include "platform/store.h"
#include "platform/text.h"
#include "win/errors.h"
#include "win/registry.h"
#include "win/setupapi.h"

namespace platform {

// Builds and queries device information sets over the machine's device list. GetClassDevs filters
// the store's devices by presence, by class GUID (setup class, or interface class with
// DIGCF_DEVICEINTERFACE, compared as text without regard to case) and by enumerator prefix, and
// moves each match into a DeviceInfoSet that is registered as a handle. SetupDiEnumDeviceInfo
// fills an SP_DEVINFO_DATA whose Reserved field holds the device's 1-based place in the set, and
// DeviceOf reads it back, so property queries need one filled by enumerating the same set.
// GetProperty renders a property as REG_SZ or REG_MULTI_SZ text in 8-bit or UTF-16 form. GuidText
// and ParseGuid convert between a GUID and its braced text form.
std::string GuidText(const GUID& g) {
    char text[40];
    // Gives 38 uppercase characters plus the terminator, which fit in 40. The first two Data4
    // bytes form the fourth group.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool ParseGuid(std::string_view text, GUID& guid) {
    // Braces are optional: a 38-character braced form is cut down to its 36 inner characters.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    // In the bare form, hyphens must sit at offsets 8, 13, 18 and 23.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    uint8_t bytes[16];
    size_t n = 0;
    int high = -1;
    // The 32 hex digits pair up into 16 bytes, and `high` holds the first digit of a pair until
    // its second arrives. Example: "4D" gives 4*16+13 = 77.
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) continue;
        char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        if (high < 0) {
            high = digit;
        } else {
            bytes[n++] = static_cast<uint8_t>(high * 16 + digit);
            high = -1;
        }
    }
    // The first three groups are read most significant byte first, so "00112233-..." gives Data1
    // 0x00112233. Data4 keeps the text's byte order.
    guid.Data1 = (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | bytes[3];
    guid.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return true;
}

namespace {

// A snapshot of devices, as SetupDiGetClassDevs took it.
class DeviceInfoSet : public KernelObject {
public:
    // The position in this vector plus one is what SetupDiEnumDeviceInfo stores in Reserved.
    std::vector<store::Device> devices;
};

bool SameText(const std::string& a, const std::string& b) { return EqualsIgnoreCase(std::string_view(a), std::string_view(b)); }

HDEVINFO GetClassDevs(const GUID* classGuid, const std::string& enumerator, DWORD flags) {
    // Without DIGCF_ALLCLASSES a class GUID is required, since it is the filter.
    if (!classGuid && !(flags & DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    try {
        auto set = std::make_shared<DeviceInfoSet>();
        const std::string wanted = classGuid ? GuidText(*classGuid) : std::string();
        for (auto& device : store::Devices()) {
            if ((flags & DIGCF_PRESENT) && !device.present) continue;
            if (!(flags & DIGCF_ALLCLASSES)) {
                // DIGCF_DEVICEINTERFACE compares the device's interface class instead of its setup
                // class.
                const std::string& has = (flags & DIGCF_DEVICEINTERFACE) ? device.interfaceClass : device.setupClassGuid;
                if (!SameText(has, wanted)) continue;
            }
            if (!enumerator.empty()) {
                // The backslash is part of the prefix, so enumerator "PCI" matches "PCI\..." but
                // not "PCIX\...".
                const std::string prefix = enumerator + "\\";
                if (device.instanceId.size() < prefix.size() || !SameText(device.instanceId.substr(0, prefix.size()), prefix))
                    continue;
            }
            set->devices.push_back(std::move(device));
        }
        return InsertHandle(set);
    } catch (const std::exception&) {
        SetLastError(ERROR_GEN_FAILURE);
        return INVALID_HANDLE_VALUE;
    }
}

// A handle that is unknown or is not a DeviceInfoSet yields null, with ERROR_INVALID_HANDLE set.
std::shared_ptr<DeviceInfoSet> SetOf(HDEVINFO handle) {
    auto set = LookupHandleAs<DeviceInfoSet>(handle);
    if (!set) SetLastError(ERROR_INVALID_HANDLE);
    return set;
}

// The device an SP_DEVINFO_DATA names within its set.
const store::Device* DeviceOf(const DeviceInfoSet& set, const SP_DEVINFO_DATA* data) {
    // Reserved is 1-based, so 0 marks a structure that was never enumerated. A number past this
    // set's size is also rejected.
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA) || data->Reserved == 0 || data->Reserved > set.devices.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &set.devices[data->Reserved - 1];
}

// Char is char for UTF-8 bytes or char16_t for UTF-16 units. The count and the buffer are always
// in bytes.
template <class Char>
BOOL GetProperty(HDEVINFO handle, PSP_DEVINFO_DATA data, DWORD property, PDWORD type, PBYTE buffer, DWORD size,
                 PDWORD required) {
    auto set = SetOf(handle);
    if (!set) return FALSE;
    const store::Device* device = DeviceOf(*set, data);
    if (!device) return FALSE;
    // A null buffer is allowed only with size 0. That makes a size query, which fails with
    // ERROR_INSUFFICIENT_BUFFER but reports the size it needs.
    if (!buffer && size) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    std::vector<std::string> items;
    DWORD valueType = REG_SZ;
    switch (property) {
        case SPDRP_HARDWAREID:
        case SPDRP_COMPATIBLEIDS: {
            valueType = REG_MULTI_SZ;
            // The first id is the device's own; the rest are the ones it is compatible with.
            if (property == SPDRP_HARDWAREID) {
                items = device->hardwareIds;
            } else if (device->hardwareIds.size() > 1) {
                items.assign(device->hardwareIds.begin() + 1, device->hardwareIds.end());
            }
            break;
        }
        case SPDRP_DEVICEDESC: items = {device->description}; break;
        case SPDRP_CLASS: items = {device->setupClassName}; break;
        case SPDRP_CLASSGUID: items = {device->setupClassGuid}; break;
        // Any other property code also fails with ERROR_INVALID_DATA.
        default: items.clear(); break;
    }
    bool present = !items.empty();
    // A single empty item makes the whole property count as absent.
    for (const auto& item : items) present = present && !item.empty();
    if (!present) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    std::basic_string<Char> value;
    for (const auto& item : items) {
        if constexpr (sizeof(Char) == 1) {
            value += item;
        } else {
            value += ToUtf16(item);
        }
        value.push_back(0);
    }
    // Each item ends in its own zero, and a multi-string gets one more. Example: ids "A" and "B"
    // give "A\0B\0\0", which is 5 bytes narrow and 10 wide.
    if (valueType == REG_MULTI_SZ) value.push_back(0);
    const DWORD needed = static_cast<DWORD>(value.size() * sizeof(Char));
    if (type) *type = valueType;
    // The type and the required size are written before the size check, so a failed size query
    // still reports them.
    if (required) *required = needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, value.data(), needed);
    return TRUE;
}

}  // namespace
}  // namespace platform

using namespace platform;

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* classGuid, PCSTR enumerator, HWND, DWORD flags) {
    // A null enumerator becomes empty text, which filters nothing.
    return GetClassDevs(classGuid, enumerator ? enumerator : "", flags);
}

HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND, DWORD flags) {
    // The wide enumerator is converted to UTF-8 before it is compared with the UTF-8 instance ids.
    return GetClassDevs(classGuid, enumerator ? ToUtf8(WideView(enumerator)) : std::string(), flags);
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO handle, DWORD index, PSP_DEVINFO_DATA data) {
    auto set = SetOf(handle);
    if (!set) return FALSE;
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (index >= set->devices.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    // If the stored class text does not parse, ParseGuid returns before writing, and the caller
    // gets the all-zero GUID.
    GUID guid{};
    ParseGuid(set->devices[index].setupClassGuid, guid);
    data->ClassGuid = guid;
    // DevInst and Reserved both take the 1-based position in the set.
    data->DevInst = index + 1;
    data->Reserved = index + 1;
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property, PDWORD type,
                                              PBYTE buffer, DWORD size, PDWORD required) {
    return GetProperty<char>(set, data, property, type, buffer, size, required);
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA data, DWORD property, PDWORD type,
                                              PBYTE buffer, DWORD size, PDWORD required) {
    return GetProperty<char16_t>(set, data, property, type, buffer, size, required);
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
    // SetOf has already set ERROR_INVALID_HANDLE when the handle is not a device set.
    if (!SetOf(handle)) return FALSE;
    RemoveHandle(handle);
    return TRUE;
}

}  // extern "C"
