// The checks before the removal in this process: the administrator check on machines with the
// logons it meets (local and domain logons, each of its two conditions alone, two users logged
// on at once, accounts of another kind than the normal one), and the connected printer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checks.h"
#include "platform/store.h"
#include "temp_machine.h"
#include "windows.h"

namespace {

constexpr const char* kAliceSid = "S-1-5-21-1111-2222-3333-1105";

class AdminCheckTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::store::Open());
        ASSERT_TRUE(platform::AddAccount(u"clerk", false));  // "...-1002"
        ASSERT_TRUE(platform::AddAccount(u"boss", true));    // "...-1003"
        for (const auto& name : platform::LoggedOnAccounts()) platform::LogOffAccount(name);
    }
    void TearDown() override {
        ::unsetenv("PRINTHOST_USER");
        platform::SetAccountSource(nullptr);
    }
};

platform::DomainLogon Alice() { return {u"CORP", u"corp.example.com", u"DC01", u"alice", kAliceSid}; }

// Changes (or, with nullptr, deletes) a value of a profile's volatile environment.
void SetVolatile(const std::string& sid, const char* name, const char* value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_USERS, (sid + "\\Volatile Environment").c_str(), 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    if (value)
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
    else
        RegDeleteValueA(key, name);
    RegCloseKey(key);
}

std::string ThisMachine() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    GetComputerNameA(name, &size);
    return std::string("\\\\") + name;
}

TEST_F(AdminCheckTest, DecidesByTheFirstLoggedOnProfile) {
    struct Case {
        const char* name;
        const char* programUser;  // the account the uninstaller runs as
        std::function<void()> logons;
        BOOL admin;
    } cases[] = {
        {"nobody logged on", "Administrator", [] {}, FALSE},
        {"a local administrator, the program run by a user", "clerk",
         [] { ASSERT_TRUE(platform::LogOnAccount(u"boss")); }, TRUE},
        {"a local user, the program run by an administrator", "Administrator",
         [] { ASSERT_TRUE(platform::LogOnAccount(u"clerk")); }, FALSE},
        // A domain logon: the program's token decides, not the local account list.
        {"a domain user, the program run by an administrator", "Administrator",
         [] { ASSERT_TRUE(platform::LogOnDomainAccount(Alice())); }, TRUE},
        {"a domain user, the program run by a user", "clerk",
         [] { ASSERT_TRUE(platform::LogOnDomainAccount(Alice())); }, FALSE},
        // Each condition of a domain logon alone makes a local logon, where the domain's
        // user is no account.
        {"logon server of this machine with a DNS domain", "Administrator",
         [] {
             ASSERT_TRUE(platform::LogOnDomainAccount(Alice()));
             SetVolatile(kAliceSid, "LOGONSERVER", ThisMachine().c_str());
         },
         FALSE},
        {"another logon server without a DNS domain", "Administrator",
         [] {
             ASSERT_TRUE(platform::LogOnDomainAccount(Alice()));
             SetVolatile(kAliceSid, "USERDNSDOMAIN", nullptr);
         },
         FALSE},
        {"a local administrator whose logon server differs only in case", "clerk",
         [] {
             ASSERT_TRUE(platform::LogOnAccount(u"boss"));
             std::string server = ThisMachine();
             for (char& ch : server) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
             platform::Account boss;
             platform::FindAccount(u"boss", boss);
             SetVolatile(boss.sid, "LOGONSERVER", server.c_str());
             SetVolatile(boss.sid, "USERDNSDOMAIN", "corp.example.com");
         },
         FALSE},
        // Two sessions: the first profile in HKEY_USERS order decides, not the first logon:
        // "...-1002" (clerk) comes before "...-500" (Administrator).
        {"the administrator logged on first, a user's profile first", "Administrator",
         [] {
             ASSERT_TRUE(platform::LogOnAccount(u"Administrator"));
             ASSERT_TRUE(platform::LogOnAccount(u"clerk"));
         },
         FALSE},
        {"a user logged on first, an administrator's profile first", "clerk",
         [] {
             ASSERT_TRUE(platform::LogOnAccount(u"clerk"));
             ASSERT_TRUE(platform::LogOffAccount(u"clerk"));  // its profile stays, without a logon
             ASSERT_TRUE(platform::LogOnAccount(u"Administrator"));
             ASSERT_TRUE(platform::LogOnAccount(u"boss"));
         },
         TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& name : platform::LoggedOnAccounts()) platform::LogOffAccount(name);
        ::setenv("PRINTHOST_USER", c.programUser, 1);
        c.logons();
        EXPECT_EQ(uninstall::IsLoggedOnUserAdmin(), c.admin);
    }
}

// The local account list holds every kind of account: a temporary duplicate account logged
// on decides by its privilege level like a normal one.
class WithDuplicateAccount : public platform::AccountSource {
public:
    std::vector<platform::Account> Accounts() override {
        return {{u"Administrator", "S-1-5-21-3623811015-3361044348-30300820-500", true,
                 {platform::kSidAdministrators}, UF_NORMAL_ACCOUNT},
                {u"visitor", "S-1-5-21-3623811015-3361044348-30300820-1010", true, {platform::kSidAdministrators},
                 UF_TEMP_DUPLICATE_ACCOUNT}};
    }
};

TEST_F(AdminCheckTest, AccountsOfEveryKindAreListed) {
    platform::SetAccountSource(std::make_shared<WithDuplicateAccount>());
    ::setenv("PRINTHOST_USER", "Administrator", 1);
    ASSERT_TRUE(platform::LogOnAccount(u"visitor"));
    EXPECT_TRUE(uninstall::IsLoggedOnUserAdmin());
}

}  // namespace

namespace {

// A printer counts as connected by the first 21 characters of a present USB device's first
// hardware id, without regard to case: at the 21st character exactly, one short, and past it.
TEST_F(AdminCheckTest, ConnectedPrinterByTheFirst21CharactersOfTheFirstId) {
    constexpr const char* kUsb = "{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        bool present;
        const char* interfaceClass;
        BOOL connected;
    } cases[] = {
        {"exactly the model's id", {"USB\\Vid_9f2d&Pid_73da"}, true, kUsb, TRUE},
        {"capitals and a revision after it", {"USB\\VID_9F2D&PID_73DA&REV_0100"}, true, kUsb, TRUE},
        {"anything past the 21st character", {"USB\\Vid_9f2d&Pid_73daX"}, true, kUsb, TRUE},
        {"the 21st character differs", {"USB\\Vid_9f2d&Pid_73db"}, true, kUsb, FALSE},
        {"one character short", {"USB\\Vid_9f2d&Pid_73d"}, true, kUsb, FALSE},
        {"only its second id matches", {"USB\\Vid_0000&Pid_0000", "USB\\Vid_9f2d&Pid_73da"}, true, kUsb, FALSE},
        {"not present", {"USB\\Vid_9f2d&Pid_73da"}, false, kUsb, FALSE},
        {"not a USB device", {"USB\\Vid_9f2d&Pid_73da"}, true, "{4D36E979-E325-11CE-BFC1-08002BE10318}", FALSE},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::store::Device device;
        device.instanceId = "USB\\TEST\\" + std::to_string(++n);
        device.hardwareIds = c.ids;
        device.interfaceClass = c.interfaceClass;
        device.present = c.present;
        device.setupClassName = "USB";
        platform::store::AddDevice(device);
        EXPECT_EQ(uninstall::IsPrinterConnected("USB\\Vid_9f2d&Pid_73da"), c.connected);
        platform::store::RemoveDevice(device.instanceId);
    }
}

}  // namespace
