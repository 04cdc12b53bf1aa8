// The device modes a printer keeps, through the configuration library's DrvConvertDevMode:
// level 2 (and 8) the printer's, level 9 the calling user's own; a record of another shape
// or driver version is converted to the driver's before it is kept.
#include <functional>

#include "spoolui_fixture.h"

namespace spoolui_test {
namespace {

using Calls = std::vector<std::string>;

// Reads and writes device modes through GetPrinterW and SetPrinterW; both helpers treat every
// level other than 2 as the one-field record shared by levels 8 and 9.
class PrinterDevModeTest : public SpoolUiTest {
protected:
    // The device mode GetPrinterW answers at `level` (2, 8 or 9); empty for none.
    std::vector<BYTE> DevModeAt(HANDLE h, DWORD level) {
        // The first call, with no buffer, only learns the needed size; its result is ignored.
        DWORD needed = 0;
        GetPrinterW(h, level, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(GetPrinterW(h, level, buffer.data(), needed, &needed)) << GetLastError();
        // Any level other than 2 is read through PRINTER_INFO_9W, whose only field is pDevMode.
        DEVMODEW* dm = level == 2 ? reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDevMode
                                  : reinterpret_cast<PRINTER_INFO_9W*>(buffer.data())->pDevMode;
        if (!dm) return {};
        auto* start = reinterpret_cast<BYTE*>(dm);
        // The copy covers the public record and the private part, dmSize plus dmDriverExtra bytes,
        // so comparisons include the private tag.
        return std::vector<BYTE>(start, start + dm->dmSize + dm->dmDriverExtra);
    }

    // A null devmode sends a null pDevMode; at level 9 the test below uses this to remove the
    // user's own record.
    BOOL SetAt(HANDLE h, DWORD level, std::vector<BYTE>* devmode) {
        DEVMODEW* dm = devmode ? reinterpret_cast<DEVMODEW*>(devmode->data()) : nullptr;
        if (level == 2) {
            PRINTER_INFO_2W info{};
            info.pDevMode = dm;
            // Level 2 sends a PRINTER_INFO_2W whose fields are all zero except pDevMode.
            return SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&info), 0);
        }
        PRINTER_INFO_9W info{dm};  // levels 8 and 9 have the same record
        return SetPrinterW(h, level, reinterpret_cast<LPBYTE>(&info), 0);
    }
};

// In every case the library asks for the size and then the default; kConvert appears only when the
// given record has another driver version.
const std::string kAskSize = "DrvConvertDevMode mode=0x4 size=0";
const std::string kAskDefault = "DrvConvertDevMode mode=0x4 out size=228";
const std::string kConvert = "DrvConvertDevMode mode=0x1 in out size=228";

struct SetCase {
    const char* name;
    DWORD level;
    std::function<std::vector<BYTE>()> given;
    bool refuseConversion;
    Calls calls;
    // Empty when the record is kept as given from the older driver.
    std::string tag;  // the private part of what is kept
    WORD version;
};

TEST_F(PrinterDevModeTest, KeptDeviceModesAreTheDriversShape) {
    // A record of this driver's version and private size, tagged "USERPRV", with 4 copies set.
    auto own = [] {
        auto bytes = MakeDevMode(sizeof(DEVMODEW), kTestDriverExtra, kTestDriverVersion, DM_COPIES);
        reinterpret_cast<DEVMODEW*>(bytes.data())->dmCopies = 4;
        std::memcpy(bytes.data() + sizeof(DEVMODEW), "USERPRV", 8);
        return bytes;
    };
    auto older = [] {
        // Another driver version, 0x0100, with 4 private bytes of its own.
        auto bytes = MakeDevMode(sizeof(DEVMODEW), 4, 0x0100, DM_COPIES);
        reinterpret_cast<DEVMODEW*>(bytes.data())->dmCopies = 4;
        return bytes;
    };
    const SetCase cases[] = {
        {"level 2, this driver's record: kept as given", 2, own, false, {kAskSize, kAskDefault}, "USERPRV",
         kTestDriverVersion},
        {"level 2, an older driver's record: converted", 2, older, false, {kAskSize, kAskDefault, kConvert}, "CONVERTD",
         kTestDriverVersion},
        {"level 2, conversion refused: kept as given", 2, older, true, {kAskSize, kAskDefault, kConvert}, "", 0x0100},
        {"level 8: converted the same", 8, older, false, {kAskSize, kAskDefault, kConvert}, "CONVERTD",
         kTestDriverVersion},
        {"level 9, the user's own: converted", 9, older, false, {kAskSize, kAskDefault, kConvert}, "CONVERTD",
         kTestDriverVersion},
        {"level 9, this driver's record", 9, own, false, {kAskSize, kAskDefault}, "USERPRV", kTestDriverVersion},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> given = c.given();
        // The refusal is set before the call and cleared before reading back, so that only SetAt
        // meets it; the record is then kept as given, with version 0x0100 and no tag.
        state->refuseConversion = c.refuseConversion;
        TakeCalls();
        SetLastError(kSentinel);
        ASSERT_TRUE(SetAt(printer, c.level, &given)) << GetLastError();
        EXPECT_EQ(GetLastError(), kSentinel);
        EXPECT_EQ(TakeCalls(), c.calls);
        state->refuseConversion = false;
        // Levels 2 and 8 keep the same record, so both read it back through level 2; level 9 reads
        // the user's own.
        std::vector<BYTE> kept = DevModeAt(printer, c.level == 9 ? 9 : 2);
        ASSERT_FALSE(kept.empty());
        auto* dm = reinterpret_cast<const DEVMODEW*>(kept.data());
        EXPECT_EQ(dm->dmDriverVersion, c.version);
        EXPECT_EQ(PrivateTag(dm), c.tag);
        // Both builders set 4 copies, so the value must survive any conversion.
        EXPECT_EQ(dm->dmCopies, 4) << "the caller's settings survive";
    }
}

// Level 9 is each user's own: a handle that may only print sets it, without it the level
// answers no device mode, and NULL removes it. Level 8 changes the printer: it needs the
// right to administer.
TEST_F(PrinterDevModeTest, UserDeviceModeAndRights) {
    // A handle with print access only, used for every call in this test.
    HANDLE user = OpenAs(PRINTER_ACCESS_USE);
    EXPECT_TRUE(DevModeAt(user, 9).empty()) << "none yet";
    // Level 2 still answers the driver's default while level 9 is empty.
    EXPECT_FALSE(DevModeAt(user, 2).empty()) << "the driver's default at level 2";
    auto mine = MakeDevMode(sizeof(DEVMODEW), kTestDriverExtra, kTestDriverVersion);
    SetLastError(kSentinel);
    EXPECT_TRUE(SetAt(user, 9, &mine));
    EXPECT_EQ(GetLastError(), kSentinel);
    // A record of this driver's version is kept byte for byte, private part included.
    EXPECT_EQ(DevModeAt(user, 9), mine);
    SetLastError(kSentinel);
    // Setting level 9 to null succeeds and removes the user's record.
    EXPECT_TRUE(SetAt(user, 9, nullptr));
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_TRUE(DevModeAt(user, 9).empty());

    struct Refusal {
        const char* name;
        DWORD level;
        std::vector<BYTE> devmode;
        bool null;
        DWORD error;
    };
    // The access refusals come first and the size rules match DocumentPropertiesW's; the null
    // field is false in every row.
    const Refusal refusals[] = {
        {"level 8 without administering", 8, mine, false, ERROR_ACCESS_DENIED},
        {"level 2 without administering", 2, mine, false, ERROR_ACCESS_DENIED},
        {"level 9, dmSize too small", 9, MakeDevMode(20, 0, kTestDriverVersion), false, ERROR_INVALID_PARAMETER},
        {"level 9, dmSize ends inside dmFields", 9, MakeDevMode(offsetof(DEVMODEW, dmFields) + 3, 0, kTestDriverVersion),
         false, ERROR_INVALID_PARAMETER},
        {"level 9, dmSize beyond a DEVMODEW", 9, MakeDevMode(sizeof(DEVMODEW) + 4, 0, kTestDriverVersion), false,
         ERROR_INVALID_PARAMETER},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        std::vector<BYTE> devmode = r.devmode;
        SetLastError(kSentinel);
        EXPECT_FALSE(SetAt(user, r.level, r.null ? nullptr : &devmode));
        EXPECT_EQ(GetLastError(), r.error);
    }
    // No refused call left a level 9 record behind.
    EXPECT_TRUE(DevModeAt(user, 9).empty()) << "nothing was kept";
    // The shortest record that holds dmFields is taken.
    auto shortest = MakeDevMode(offsetof(DEVMODEW, dmFields) + sizeof(DWORD), 0, kTestDriverVersion);
    SetLastError(kSentinel);
    // A dmSize that ends exactly at the end of dmFields is accepted, one byte more than the "ends
    // inside dmFields" record refused above.
    EXPECT_TRUE(SetAt(user, 9, &shortest));
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_FALSE(DevModeAt(user, 9).empty());
    // The handle from OpenAs is closed here, at the end of the test.
    ClosePrinter(user);
}

}  // namespace
}  // namespace spoolui_test
