// Device information sets over the machine's device list: which devices a listing takes,
// enumerating them, and reading their hardware ids with the size rules of the property call.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/handles.h"
#include "platform/store.h"
#include "temp_machine.h"
#include "windows.h"
#include "last_error_sentinel.h"

namespace {

// kUsbInterface is the text form of GUID_DEVINTERFACE_USB_DEVICE, as GuidsRoundTripAsText checks.
// kUsbClass is the setup class that Plug gives every device, and it is read back as
// GUID_DEVCLASS_USB.
const std::string kUsbInterface = "{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
const std::string kUsbClass = "{36FC9E60-C465-11CF-8056-444553540000}";

// Each test records the open handle count in SetUp and compares it in TearDown. Any device
// information set that a test leaves open therefore fails that test.
class DevicesTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::store::Open());
        handles = platform::OpenHandleCount();
    }
    void TearDown() override { EXPECT_EQ(platform::OpenHandleCount(), handles); }
    // Adds a device to the store. By default it is present and uses the USB interface class. Every
    // device gets the USB setup class and name, whatever its interface class, and the description
    // "a device".
    static void Plug(const std::string& instance, std::vector<std::string> ids, bool present = true,
                     const std::string& interfaceClass = kUsbInterface) {
        platform::store::Device d{instance, std::move(ids), interfaceClass, present};
        d.setupClassName = "USB";
        d.setupClassGuid = kUsbClass;
        d.description = "a device";
        platform::store::AddDevice(d);
    }
    // The first hardware id of every device a listing takes, read as a program reads it:
    // the size first, then a buffer of twice that size.
    static std::vector<std::string> FirstIds(const GUID* guid, const char* enumerator, DWORD flags) {
        std::vector<std::string> out;
        // For example, for a device whose hardware ids take 54 bytes, the first call reports 54
        // and the second reads into a 108-byte buffer. Reading the buffer as a C string keeps only
        // the first id, because it ends at the first NUL of the REG_MULTI_SZ.
        HDEVINFO set = SetupDiGetClassDevsA(guid, enumerator, nullptr, flags);
        EXPECT_NE(set, INVALID_HANDLE_VALUE);
        if (set == INVALID_HANDLE_VALUE) return out;
        SP_DEVINFO_DATA data{};
        data.cbSize = sizeof data;
        // Enumeration stops when SetupDiEnumDeviceInfo fails. The check after the loop shows it
        // fails with ERROR_NO_MORE_ITEMS, not some other error.
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
            DWORD type = kSentinel, size = 0;
            SetLastError(kSentinel);
            // Asking with no buffer and size 0 must fail with ERROR_INSUFFICIENT_BUFFER and report
            // the needed size.
            EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, nullptr, 0, &size));
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            std::vector<BYTE> buffer(size * 2, 0);
            SetLastError(kSentinel);
            EXPECT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, &type, buffer.data(),
                                                          static_cast<DWORD>(buffer.size()), &size));
            // A successful read leaves the last error untouched, even with a buffer larger than
            // needed.
            EXPECT_EQ(GetLastError(), kSentinel);
            EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
            out.push_back(reinterpret_cast<char*>(buffer.data()));
        }
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
        // Destroying the set is what keeps TearDown's handle count even.
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
        return out;
    }
    size_t handles = 0;
};

TEST_F(DevicesTest, ListingsTakeTheDevicesOfTheirClass) {
    // Four devices are plugged. Three use the USB interface class, one of which (GONE) is absent.
    // One HID device uses another interface class but still has the USB setup class.
    Plug("USB\\VID_9F2D&PID_73DA\\RT310", {"USB\\Vid_9f2d&Pid_73da&Rev_0100", "USB\\Vid_9f2d&Pid_73da"});
    Plug("USB\\VID_046D&PID_C52B\\KEYBOARD", {"USB\\Vid_046d&Pid_c52b&Rev_1201"});
    Plug("USB\\VID_9F2D&PID_71C6\\GONE", {"USB\\Vid_9f2d&Pid_71c6&Rev_0100"}, false);
    Plug("HID\\VID_046D&PID_C52B\\1", {"HID\\Vid_046d&Pid_c52b"}, true, "{4D1E55B2-F16F-11CF-88CB-001111000030}");
    GUID usbInterface = GUID_DEVINTERFACE_USB_DEVICE, usbClass = GUID_DEVCLASS_USB;
    struct Case {
        const char* name;
        const GUID* guid;
        const char* enumerator;
        DWORD flags;
        std::vector<std::string> ids;
    } cases[] = {
        {"present USB device interfaces", &usbInterface, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT,
         {"USB\\Vid_9f2d&Pid_73da&Rev_0100", "USB\\Vid_046d&Pid_c52b&Rev_1201"}},
        {"absent ones too", &usbInterface, nullptr, DIGCF_DEVICEINTERFACE,
         {"USB\\Vid_9f2d&Pid_73da&Rev_0100", "USB\\Vid_046d&Pid_c52b&Rev_1201", "USB\\Vid_9f2d&Pid_71c6&Rev_0100"}},
        {"by setup class", &usbClass, nullptr, DIGCF_PRESENT,
         {"USB\\Vid_9f2d&Pid_73da&Rev_0100", "USB\\Vid_046d&Pid_c52b&Rev_1201", "HID\\Vid_046d&Pid_c52b"}},
        {"every class from one enumerator", nullptr, "HID", DIGCF_ALLCLASSES | DIGCF_PRESENT, {"HID\\Vid_046d&Pid_c52b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstIds(c.guid, c.enumerator, c.flags), c.ids);
    }
}

// A printer plugged in shows in the listing by its interface class; pulled out, it is gone.
TEST_F(DevicesTest, PluggingAndUnpluggingShowInTheListing) {
    GUID usb = GUID_DEVINTERFACE_USB_DEVICE;
    const DWORD flags = DIGCF_DEVICEINTERFACE | DIGCF_PRESENT;
    EXPECT_TRUE(FirstIds(&usb, nullptr, flags).empty());
    Plug("USB\\VID_9F2D&PID_73DA\\RT310", {"USB\\VID_9F2D&PID_73DA&REV_0100"});
    EXPECT_EQ(FirstIds(&usb, nullptr, flags), std::vector<std::string>{"USB\\VID_9F2D&PID_73DA&REV_0100"});
    // The instance id is given in lower case, yet the device is still removed, so instance ids are
    // matched regardless of case.
    platform::store::RemoveDevice("usb\\vid_9f2d&pid_73da\\rt310");
    EXPECT_TRUE(FirstIds(&usb, nullptr, flags).empty());
}

TEST_F(DevicesTest, PropertiesAnswerWhatTheDeviceHas) {
    Plug("USB\\VID_9F2D&PID_73DA\\RT310", {"USB\\Vid_9f2d&Pid_73da&Rev_0100", "USB\\Vid_9f2d&Pid_73da"});
    GUID usb = GUID_DEVINTERFACE_USB_DEVICE;
    HDEVINFO set = SetupDiGetClassDevsA(&usb, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    // The device's ClassGuid comes from the setupClassGuid that Plug set, and it must equal
    // GUID_DEVCLASS_USB.
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &data));
    GUID usbClass = GUID_DEVCLASS_USB;
    EXPECT_EQ(std::memcmp(&data.ClassGuid, &usbClass, sizeof usbClass), 0);
    // The 54 bytes are the 30-character first id and its NUL, plus the 21-character second id and
    // its NUL, plus the final NUL that ends the REG_MULTI_SZ. By the same count, the compatible
    // ids are 21 + 1 + 1 = 23 bytes, "USB" is 4, and "a device" is 9.
    const std::string ids("USB\\Vid_9f2d&Pid_73da&Rev_0100\0USB\\Vid_9f2d&Pid_73da\0\0", 54);
    struct Case {
        const char* name;
        DWORD property;
        DWORD type;
        std::string value;
    } cases[] = {
        {"hardware ids", SPDRP_HARDWAREID, REG_MULTI_SZ, ids},
        {"compatible ids", SPDRP_COMPATIBLEIDS, REG_MULTI_SZ, std::string("USB\\Vid_9f2d&Pid_73da\0\0", 23)},
        {"class", SPDRP_CLASS, REG_SZ, std::string("USB\0", 4)},
        {"class guid", SPDRP_CLASSGUID, REG_SZ, kUsbClass + '\0'},
        {"description", SPDRP_DEVICEDESC, REG_SZ, std::string("a device\0", 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD type = kSentinel, size = kSentinel;
        // The buffer is filled with 0xCC, so the check on its first byte shows that a call that
        // was too short wrote nothing.
        std::vector<BYTE> buffer(c.value.size(), 0xCC);
        SetLastError(kSentinel);
        // One byte short: too small, nothing written, the size told.
        EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, c.property, &type, buffer.data(),
                                                       static_cast<DWORD>(buffer.size() - 1), &size));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(size, c.value.size());
        EXPECT_EQ(buffer.front(), 0xCC);
        ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyA(set, &data, c.property, &type, buffer.data(),
                                                      static_cast<DWORD>(buffer.size()), &size));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.value);
        // The wide twin answers the same text at twice the size.
        DWORD wideSize = 0;
        // Only the size is asked for here. It must be exactly twice the ANSI size, one UTF-16 unit
        // for each byte, terminators included.
        SetupDiGetDeviceRegistryPropertyW(set, &data, c.property, nullptr, nullptr, 0, &wideSize);
        EXPECT_EQ(wideSize, 2 * c.value.size());
    }
    // What the device lacks, bad arguments and stale indexes.
    DWORD type = kSentinel, size = kSentinel;
    BYTE buffer[64];
    SetLastError(kSentinel);
    // The device has no friendly name. The call fails with ERROR_INVALID_DATA and leaves size at
    // its sentinel, unlike the short-buffer case above, which reported a size.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_FRIENDLYNAME, &type, buffer, sizeof buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(size, kSentinel);
    SP_DEVINFO_DATA shortData{};
    // A cbSize of 8 is smaller than SP_DEVINFO_DATA and is refused with ERROR_INVALID_USER_BUFFER
    // before any device is looked at.
    shortData.cbSize = 8;
    SetLastError(kSentinel);
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &shortData));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    SP_DEVINFO_DATA next{};
    next.cbSize = sizeof next;
    SetLastError(kSentinel);
    // Only one device is present, so index 1 is already past the end.
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 1, &next));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    SetLastError(kSentinel);
    // A set that has already been destroyed is refused as an invalid handle on a second destroy.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(DevicesTest, ListingWithoutAClassNeedsAllClasses) {
    SetLastError(kSentinel);
    // Without a class GUID, a listing must set DIGCF_ALLCLASSES. Otherwise it is refused with
    // ERROR_INVALID_PARAMETER and no handle is returned.
    EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(DevicesTest, GuidsRoundTripAsText) {
    GUID usb = GUID_DEVINTERFACE_USB_DEVICE, parsed{};
    EXPECT_EQ(platform::GuidText(usb), kUsbInterface);
    // ParseGuid accepts lower-case hex without braces and yields the same GUID. It refuses a
    // non-hex digit and a form without the dashes.
    ASSERT_TRUE(platform::ParseGuid("a5dcbf10-6530-11d2-901f-00c04fb951ed", parsed));
    EXPECT_EQ(std::memcmp(&parsed, &usb, sizeof usb), 0);
    EXPECT_FALSE(platform::ParseGuid("{A5DCBF10-6530-11D2-901F-00C04FB951EG}", parsed));
    EXPECT_FALSE(platform::ParseGuid("A5DCBF10653011D2901F00C04FB951ED", parsed));
}

}  // namespace
