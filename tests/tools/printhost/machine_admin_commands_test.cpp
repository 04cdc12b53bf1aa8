// printhost devices and accounts: plugging a printer's device in and out as the device
// listing sees it, and the accounts and logons the administrator check reads.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/store.h"
#include "run_printhost.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

using printhost_test::RunResult;

// Fixture for a fresh machine on which printhost init has run, with a scratch folder under the
// machine root for the program's outputs; each test builds its own printers, devices and accounts
// on top of it.
class MachineAdminCommandsTest : public testing_support::MachineTest {
protected:
    // Init must succeed before any step runs, so a failed init stops the test here instead of
    // failing every later expectation.
    void SetUp() override {
        scratch = machine.root() / "scratch";
        std::filesystem::create_directories(scratch);
        auto init = Ph({"init"});
        ASSERT_EQ(init.code, 0) << init.err;
    }
    RunResult Ph(const std::vector<std::string>& args) { return printhost_test::Run(args, scratch); }
    // A printer of the model on its driver, as an install adds it (no files needed here).
    static void AddModelPrinter(const char16_t* printer, const char16_t* driver, const char16_t* port) {
        // The driver must be registered before the printer, since AddPrinterW takes the driver by
        // the name in pDriverName; the driver path names a file that does not have to exist here.
        DRIVER_INFO_3W info{};
        info.cVersion = 3;
        info.pName = const_cast<LPWSTR>(driver);
        info.pEnvironment = const_cast<LPWSTR>(u"Windows x64");
        info.pDriverPath = const_cast<LPWSTR>(u"X.DLL");
        // A fatal assertion in this void helper returns only from the helper, so the calling test
        // keeps running after a failed add.
        ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info)));
        PRINTER_INFO_2W p{};
        p.pPrinterName = const_cast<LPWSTR>(printer);
        p.pPortName = const_cast<LPWSTR>(port);
        p.pDriverName = const_cast<LPWSTR>(driver);
        // Closing the handle leaves the printer added; only the handle is released.
        HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
        ASSERT_NE(h, nullptr);
        ClosePrinter(h);
    }
    // The first hardware ids of the present USB devices.
    static std::vector<std::string> PresentUsbIds() {
        std::vector<std::string> out;
        GUID usb = GUID_DEVINTERFACE_USB_DEVICE;
        // DIGCF_PRESENT keeps only devices currently plugged in, so an unplugged device drops out
        // of the result.
        HDEVINFO set = SetupDiGetClassDevsA(&usb, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE) return out;
        SP_DEVINFO_DATA data{};
        // The size field must be set before enumeration or the calls fail.
        data.cbSize = sizeof data;
        // Enumeration ends when SetupDiEnumDeviceInfo fails, which happens past the last device or
        // on error.
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
            // The hardware id property is a list of null-separated strings; building a std::string
            // from the buffer stops at the first null, so only the first id is kept. A property
            // larger than the buffer makes the call fail and that device is left out.
            char ids[256] = {};
            DWORD size = 0;
            if (SetupDiGetDeviceRegistryPropertyA(set, &data, SPDRP_HARDWAREID, nullptr, reinterpret_cast<BYTE*>(ids),
                                                  sizeof ids, &size))
                out.push_back(ids);
        }
        SetupDiDestroyDeviceInfoList(set);
        return out;
    }
    std::filesystem::path scratch;
};

// The steps run in order on one machine, each seeing what the earlier ones left: plugging "rt-310
// series" matches the printer regardless of case and still leaves one device, refusals end with 1,
// and a missing --printer ends with 2.
TEST_F(MachineAdminCommandsTest, DevicesPlugAndUnplugAPrintersUsbDevice) {
    AddModelPrinter(u"RT-310 Series", u"Qelo RT-310 Series", u"USB001");
    AddModelPrinter(u"Other", u"Some Driver", u"USB002");
    struct Step {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::vector<std::string> present;
        const char* says;
    } steps[] = {
        {"nothing plugged in yet", {"devices", "list"}, 0, {}, "No devices."},
        {"plug the model's printer", {"devices", "plug", "--printer", "RT-310 Series"}, 0, {"USB\\Vid_9f2d&Pid_73da&Rev_0100"},
         "Plugged in USB\\VID_9F2D&PID_73DA\\RT310VE_USB001"},
        {"plugging twice keeps one device", {"devices", "plug", "--printer", "rt-310 series"}, 0,
         {"USB\\Vid_9f2d&Pid_73da&Rev_0100"}, "Plugged in"},
        {"a printer of another driver", {"devices", "plug", "--printer", "Other"}, 1, {"USB\\Vid_9f2d&Pid_73da&Rev_0100"},
         "no model"},
        {"an unknown printer", {"devices", "plug", "--printer", "Nobody"}, 1, {"USB\\Vid_9f2d&Pid_73da&Rev_0100"},
         "no printer named"},
        {"unplug it", {"devices", "unplug", "--printer", "RT-310 Series"}, 0, {}, "Unplugged"},
        {"unplug it again", {"devices", "unplug", "--printer", "RT-310 Series"}, 1, {}, "is not plugged in"},
        {"no printer named", {"devices", "plug"}, 2, {}, "--printer"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        auto result = Ph(step.args);
        EXPECT_EQ(result.code, step.code) << result.out << result.err;
        // The phrase is searched for in out and err joined, so it may appear on either stream.
        EXPECT_NE((result.out + result.err).find(step.says), std::string::npos) << result.out << result.err;
        // The whole list is compared, so an extra or leftover device fails the step.
        EXPECT_EQ(PresentUsbIds(), step.present);
    }
}

// Accounts build up across the steps: "ALICE" is refused as taken once alice exists, so names are
// matched regardless of case; an invalid name ends with 2 and a taken one with 1.
TEST_F(MachineAdminCommandsTest, AccountsAddListAndLogOn) {
    struct Step {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* says;
    } steps[] = {
        {"the machine's maker is logged on", {"accounts"}, 0, "Administrator  S-1-5-21-3623811015-3361044348-30300820-500  administrator  logged on"},
        {"add a user", {"accounts", "add", "alice"}, 0, "Added user alice (S-1-5-21-3623811015-3361044348-30300820-1002)"},
        {"add an administrator", {"accounts", "add", "boss", "--admin"}, 0, "Added administrator boss"},
        {"a name taken", {"accounts", "add", "ALICE"}, 1, "exists"},
        {"a name that cannot be", {"accounts", "add", "a/b"}, 2, "no valid account name"},
        {"listed", {"accounts", "list"}, 0, "boss  S-1-5-21-3623811015-3361044348-30300820-1003  administrator\n"},
        {"log alice on", {"accounts", "logon", "alice"}, 0, "Logged on alice"},
        {"shown logged on", {"accounts", "list"}, 0, "alice  S-1-5-21-3623811015-3361044348-30300820-1002  user  logged on"},
        {"log off the maker", {"accounts", "logoff", "administrator"}, 0, "Logged off"},
        {"unknown account", {"accounts", "logon", "nobody"}, 1, "no account named \"nobody\""},
        {"no restart asked for", {"accounts", "restarts"}, 0, "No restart or shutdown was requested."},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        auto result = Ph(step.args);
        EXPECT_EQ(result.code, step.code) << result.out << result.err;
        EXPECT_NE((result.out + result.err).find(step.says), std::string::npos) << result.out << result.err;
    }
    // What the commands did is what the machine's calls see.
    EXPECT_EQ(platform::LoggedOnAccounts(), std::vector<std::u16string>{u"alice"});
    platform::Account boss;
    // FindAccount fills `boss` and reports whether the account exists.
    ASSERT_TRUE(platform::FindAccount(u"boss", boss));
    EXPECT_TRUE(boss.administrator);
}

TEST_F(MachineAdminCommandsTest, RestartsListsTheRecordedRequests) {
    // The request is written straight into the store rather than by a command, so "restarts" is
    // tested only as a reader; the flags appear as the number EWX_REBOOT carries and the reason in
    // hex.
    platform::store::RecordShutdown({EWX_REBOOT, 0x80030002u, "Administrator", 1});
    auto result = Ph({"accounts", "restarts"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("restart requested by Administrator (flags 2, reason 0x80030002)"), std::string::npos)
        << result.out;
}

}  // namespace
