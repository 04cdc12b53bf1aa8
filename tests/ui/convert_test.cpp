// DrvConvertDevMode of RT310VEUI.DLL as the spooler calls it: each mode with its size
// questions, the driver default built from the printer's description, and bad input.
#include <vector>

#include "ui_fixture.h"

namespace ui_test {
namespace {

using ConvertFn = BOOL(WINAPI*)(LPWSTR, PDEVMODEW, PDEVMODEW, LONG*, DWORD);

// Each test resolves DrvConvertDevMode once in SetUp and fails early if the export is missing.
class ConvertTest : public UiLibraryTest {
protected:
    void SetUp() override {
        UiLibraryTest::SetUp();
        // Stops when the base fixture's setup already failed, so no export lookup runs against a
        // library that did not load.
        if (HasFatalFailure()) return;
        convert = Export<ConvertFn>("DrvConvertDevMode");
        ASSERT_NE(convert, nullptr);
    }
    ConvertFn convert = nullptr;
};

// One call to DrvConvertDevMode, giving the mode, the size offered in and out through the
// needed-size pointer, whether an output buffer is passed, and the expected result, last error and
// needed size afterwards.
struct SizeCase {
    const char* name;
    DWORD mode;
    LONG offered;        // the needed-size value on entry (the buffer's size)
    bool withOutput;
    BOOL result;
    DWORD error;         // kSentinel: left alone
    LONG neededAfter;
};

TEST_F(ConvertTest, ModesAndSizeQuestions) {
    // 1972 is 220 public bytes plus 1752 private bytes; 324 is the older form's 188 plus 136. Only
    // CDM_DRIVER_DEFAULT and CDM_CONVERT351 write the full size back on a short buffer;
    // CDM_CONVERT leaves the offered 1971 in place. The unknown modes 3 and 8 fail without
    // touching the last error.
    const SizeCase cases[] = {
        {"default, room for it", CDM_DRIVER_DEFAULT, 1972, true, TRUE, kSentinel, 1972},
        {"default, one byte short", CDM_DRIVER_DEFAULT, 1971, true, FALSE, ERROR_INSUFFICIENT_BUFFER, 1972},
        {"default, no output", CDM_DRIVER_DEFAULT, 1972, false, FALSE, ERROR_INSUFFICIENT_BUFFER, 1972},
        {"3.51 form, room for it", CDM_CONVERT351, 324, true, TRUE, kSentinel, 324},
        {"3.51 form, too small", CDM_CONVERT351, 323, true, FALSE, ERROR_INSUFFICIENT_BUFFER, 324},
        {"convert, room for it", CDM_CONVERT, 1972, true, TRUE, kSentinel, 1972},
        {"convert, too small", CDM_CONVERT, 1971, true, FALSE, ERROR_INVALID_PARAMETER, 1971},
        {"convert, no output", CDM_CONVERT, 1972, false, FALSE, ERROR_INVALID_PARAMETER, 1972},
        {"mode 3", 3, 1972, true, FALSE, kSentinel, 1972},
        {"mode 8", 8, 1972, true, FALSE, kSentinel, 1972},
    };
    const DriverDevMode input = DefaultDevMode();
    for (const auto& c : cases) {
        // The output header carries the driver's current sizes and version, so the conversion
        // target is the full 1972-byte form.
        DriverDevMode output{};
        output.dm.dmSize = 220;
        output.dm.dmSpecVersion = 0x0401;
        output.dm.dmDriverExtra = 1752;
        LONG needed = c.offered;
        SetLastError(kSentinel);
        EXPECT_EQ(convert(const_cast<LPWSTR>(kPrinter), const_cast<DEVMODEW*>(&input.dm),
                          c.withOutput ? &output.dm : nullptr, &needed, c.mode),
                  c.result)
            << c.name;
        // A success may leave any last error; a failure says why, or leaves it alone.
        if (!c.result) {
            EXPECT_EQ(GetLastError(), c.error) << c.name;
        }
        EXPECT_EQ(needed, c.neededAfter) << c.name;
    }
}

TEST_F(ConvertTest, DriverDefaultCarriesTheDriversNameAndTheDescriptionsDefaults) {
    // 16 bytes of 0xAB beyond the 1972-byte device mode catch any write past it.
    std::vector<BYTE> buffer(1972 + 16, 0xAB);
    LONG needed = 1972;
    auto* out = reinterpret_cast<DriverDevMode*>(buffer.data());
    // With CDM_DRIVER_DEFAULT the input device mode may be null; the default is built from the
    // printer name alone.
    ASSERT_TRUE(convert(const_cast<LPWSTR>(kPrinter), nullptr, &out->dm, &needed, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(needed, 1972);
    EXPECT_EQ(std::u16string(out->dm.dmDeviceName), std::u16string(kDriverName));
    EXPECT_EQ(out->dm.dmSize, 220);
    EXPECT_EQ(out->dm.dmDriverExtra, 1752);
    EXPECT_EQ(out->priv.signature, PRIVATE_DEVMODE_SIGNATURE);
    EXPECT_EQ(buffer[1972], 0xAB) << "nothing written past the device mode";

    // Builds the expected default the same way from the loaded description and the fixture's
    // printer, then compares all of its bytes with the answer.
    DriverDevMode expected{};
    PrinterDescription* d = LoadDescriptionFile(kDescriptionPath);
    ASSERT_NE(d, nullptr);
    BuildDefaultDevMode(&expected, kDriverName, d, Printer());
    FreeDescription(d);
    EXPECT_EQ(std::memcmp(out, &expected, sizeof expected), 0);
}

// A freshly installed printer has no device mode of its own: the spooler answers level 2
// with the driver's default, asked of this library (CDM_DRIVER_DEFAULT).
TEST_F(ConvertTest, AFreshPrintersLevelTwoDeviceModeIsTheDriversDefault) {
    // The first call sizes the buffer and must fail with ERROR_INSUFFICIENT_BUFFER; the second
    // call fills it.
    DWORD needed = kSentinel;
    SetLastError(kSentinel);
    EXPECT_FALSE(GetPrinterW(Printer(), 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterW(Printer(), 2, buffer.data(), needed, &needed));
    const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pDevMode;
    ASSERT_NE(dm, nullptr);
    ASSERT_EQ(dm->dmSize, 220);
    ASSERT_EQ(dm->dmDriverExtra, 1752);

    // Asks this library for its default directly and compares it byte for byte with what the
    // spooler stored.
    std::vector<BYTE> own(1972);
    LONG size = 1972;
    ASSERT_TRUE(convert(const_cast<LPWSTR>(kPrinter), nullptr, reinterpret_cast<DEVMODEW*>(own.data()), &size,
                        CDM_DRIVER_DEFAULT));
    EXPECT_EQ(std::memcmp(dm, own.data(), own.size()), 0);
}

TEST_F(ConvertTest, DriverDefaultOfAnUnknownPrinterFails) {
    DriverDevMode out{};
    LONG needed = 1972;
    SetLastError(kSentinel);
    EXPECT_FALSE(convert(const_cast<LPWSTR>(u"No such printer"), nullptr, &out.dm, &needed, CDM_DRIVER_DEFAULT));
    // A failed default for an unknown printer still leaves the offered size alone; a null printer
    // name is refused too.
    EXPECT_EQ(needed, 1972);
    EXPECT_FALSE(convert(nullptr, nullptr, &out.dm, &needed, CDM_DRIVER_DEFAULT));
}

TEST_F(ConvertTest, DriverDefaultWithAnUnloadableDescriptionFails) {
    // A description that cannot be parsed makes the default fail, with the needed size unchanged.
    machine.WriteFile(std::string(kDriverFolder) + "RT310VE.DAT", "broken");
    DriverDevMode out{};
    LONG needed = 1972;
    EXPECT_FALSE(convert(const_cast<LPWSTR>(kPrinter), nullptr, &out.dm, &needed, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(needed, 1972);
}

TEST_F(ConvertTest, ThreeFiftyOneFormKeepsItsSizes) {
    const DriverDevMode input = DefaultDevMode();
    // 8 marker bytes past the 324-byte form catch an overrun at buffer[324].
    std::vector<BYTE> buffer(324 + 8, 0xAB);
    LONG needed = 324;
    auto* out = reinterpret_cast<DEVMODEW*>(buffer.data());
    ASSERT_TRUE(convert(const_cast<LPWSTR>(kPrinter), const_cast<DEVMODEW*>(&input.dm), out, &needed, CDM_CONVERT351));
    // The converted header names the old sizes, 188 + 136 = 324, and the old spec and driver
    // versions.
    EXPECT_EQ(out->dmSize, 188);
    EXPECT_EQ(out->dmDriverExtra, 136);
    EXPECT_EQ(out->dmSpecVersion, 0x0320);
    EXPECT_EQ(out->dmDriverVersion, 0x0350);
    EXPECT_EQ(buffer[324], 0xAB);
}

TEST_F(ConvertTest, NoNeededSizeOrUnusableInputIsRefused) {
    DriverDevMode input = DefaultDevMode(), output{};
    output.dm.dmSize = 220;
    output.dm.dmDriverExtra = 1752;
    SetLastError(kSentinel);
    // A null needed-size pointer is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(convert(const_cast<LPWSTR>(kPrinter), &input.dm, &output.dm, nullptr, CDM_CONVERT));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // An input claiming only 100 public bytes and spec version 0 is refused with
    // ERROR_INVALID_PARAMETER, even though the needed size is large enough.
    input.dm.dmSize = 100;
    input.dm.dmSpecVersion = 0;
    LONG needed = 1972;
    SetLastError(kSentinel);
    EXPECT_FALSE(convert(const_cast<LPWSTR>(kPrinter), &input.dm, &output.dm, &needed, CDM_CONVERT));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace ui_test
