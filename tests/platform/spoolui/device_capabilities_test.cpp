// DeviceCapabilitiesW as the configuration library sees it: each capability asked with no
// output (the count) and with a buffer of the documented size per item.
#include <cstring>
#include <functional>

#include "spoolui_fixture.h"

namespace spoolui_test {
namespace {

using Calls = std::vector<std::string>;

// Adds nothing to SpoolUiTest; it gives these tests their own suite name.
class DeviceCapabilitiesTest : public SpoolUiTest {};

// The buffer holds fixed-width slots of `chars` WCHARs each, and NameAt reads slot `index` up to
// its first null character; with 64-character slots, name 2 starts at character 128, which is byte
// 256.
std::u16string NameAt(const std::vector<BYTE>& buffer, size_t index, size_t chars) {
    auto* names = reinterpret_cast<const WCHAR*>(buffer.data());
    return std::u16string(names + index * chars, std::char_traits<char16_t>::length(names + index * chars));
}

// One capability with its per-item size and its expected count; when itemBytes is 0 only the count
// query runs, and check stays nullptr and is never called.
struct CapabilityCase {
    const char* name;
    WORD capability;
    size_t itemBytes;  // 0: answered as a number, no output
    // The value both calls must return; for capabilities that write a list it is also the number
    // of items written.
    int count;
    std::function<void(const std::vector<BYTE>&)> check;
};

TEST_F(DeviceCapabilitiesTest, CountThenItemsOfTheDocumentedSize) {
    const CapabilityCase cases[] = {
        {"DC_PAPERS: WORD each", DC_PAPERS, sizeof(WORD), 3,
         [](const std::vector<BYTE>& b) {
             auto* ids = reinterpret_cast<const WORD*>(b.data());
             EXPECT_EQ(ids[0], DMPAPER_A4);
             // ids[2] is the third of the three paper identifiers the count promises.
             EXPECT_EQ(ids[2], 300);
         }},
        {"DC_PAPERNAMES: 64 characters each", DC_PAPERNAMES, 64 * sizeof(WCHAR), 3,
         [](const std::vector<BYTE>& b) {
             EXPECT_EQ(NameAt(b, 0, 64), u"A4");
             EXPECT_EQ(NameAt(b, 2, 64), u"6x8 Photo");
         }},
        {"DC_PAPERSIZE: POINT in tenths of a millimetre", DC_PAPERSIZE, sizeof(POINT), 3,
         [](const std::vector<BYTE>& b) {
             auto* sizes = reinterpret_cast<const POINT*>(b.data());
             EXPECT_EQ(sizes[0].x, 2100);
             EXPECT_EQ(sizes[0].y, 2970);
             EXPECT_EQ(sizes[2].x, 1524);
         }},
        {"DC_ENUMRESOLUTIONS: two LONG each", DC_ENUMRESOLUTIONS, 2 * sizeof(LONG), 2,
         [](const std::vector<BYTE>& b) {
             auto* dpi = reinterpret_cast<const LONG*>(b.data());
             // Each resolution is a pair of LONGs, so dpi[2] and dpi[3] are the second of the two
             // pairs.
             EXPECT_EQ(dpi[2], 600);
             EXPECT_EQ(dpi[3], 600);
         }},
        {"DC_BINNAMES: 24 characters each", DC_BINNAMES, 24 * sizeof(WCHAR), 1,
         [](const std::vector<BYTE>& b) { EXPECT_EQ(NameAt(b, 0, 24), u"Roll"); }},
        {"DC_BINS: WORD each", DC_BINS, sizeof(WORD), 1,
         [](const std::vector<BYTE>& b) { EXPECT_EQ(*reinterpret_cast<const WORD*>(b.data()), DMBIN_ONLYONE); }},
        {"DC_COPIES", DC_COPIES, 0, 99, nullptr},
        {"DC_ORIENTATION", DC_ORIENTATION, 0, 90, nullptr},
        {"DC_SIZE", DC_SIZE, 0, static_cast<int>(sizeof(DEVMODEW)), nullptr},
        {"DC_EXTRA", DC_EXTRA, 0, kTestDriverExtra, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log line the library records for this capability; the call with a buffer adds "
        // output" to it.
        const std::string asked = "DrvDeviceCapabilities cap=" + std::to_string(c.capability) + " device=Spool UI Printer";
        // The result is dropped: the call only drains earlier log lines so the comparison below
        // sees this case's calls alone.
        TakeCalls();
        SetLastError(kSentinel);
        // With no output buffer the call answers only the count.
        EXPECT_EQ(DeviceCapabilitiesW(kPrinter, u"USB001", c.capability, nullptr, nullptr), c.count);
        EXPECT_EQ(GetLastError(), kSentinel);
        EXPECT_EQ(TakeCalls(), Calls{asked});
        // Capabilities answered as a bare number have no buffered form to check.
        if (!c.itemBytes) continue;
        // One spare item beyond the count shows that nothing is written past it.
        std::vector<BYTE> buffer((c.count + 1) * c.itemBytes, 0xCD);
        SetLastError(kSentinel);
        EXPECT_EQ(DeviceCapabilitiesW(kPrinter, u"USB001", c.capability, reinterpret_cast<LPWSTR>(buffer.data()), nullptr),
                  c.count);
        EXPECT_EQ(GetLastError(), kSentinel);
        EXPECT_EQ(TakeCalls(), Calls{asked + " output"});
        c.check(buffer);
        // The last item's worth of bytes must still be 0xCD; for DC_PAPERS, a count of 3 with
        // 2-byte items gives an 8-byte buffer whose last 2 bytes stay untouched.
        EXPECT_EQ(std::vector<BYTE>(buffer.end() - c.itemBytes, buffer.end()), std::vector<BYTE>(c.itemBytes, 0xCD));
    }
}

TEST_F(DeviceCapabilitiesTest, DeviceModeAndRefusals) {
    // A whole public record with this driver's private size and version, passed with no port.
    auto devmode = MakeDevMode(sizeof(DEVMODEW), kTestDriverExtra, kTestDriverVersion);
    SetLastError(kSentinel);
    EXPECT_EQ(DeviceCapabilitiesW(kPrinter, nullptr, DC_PAPERS, nullptr, reinterpret_cast<DEVMODEW*>(devmode.data())), 3);
    // The "devmode" suffix shows that the device mode reached the driver; cap=2 is DC_PAPERS.
    EXPECT_EQ(TakeCalls(), Calls{"DrvDeviceCapabilities cap=2 device=Spool UI Printer devmode"});

    // dmSize of 16 cannot hold the public header, so the call is refused before the driver sees
    // it.
    auto tooSmall = MakeDevMode(16, 0, kTestDriverVersion);
    struct Case {
        const char* name;
        const char16_t* device;
        WORD capability;
        const DEVMODEW* devmode;
        DWORD error;
        Calls calls;
    };
    // Only the capability the driver lacks reaches the driver (logged as cap=30); the name and
    // size refusals happen earlier, so their expected logs are empty.
    const Case cases[] = {
        {"unknown printer", u"No Such Printer", DC_PAPERS, nullptr, ERROR_INVALID_PRINTER_NAME, {}},
        {"no printer named", u"", DC_PAPERS, nullptr, ERROR_INVALID_PRINTER_NAME, {}},
        {"device mode too small", kPrinter, DC_PAPERS, reinterpret_cast<DEVMODEW*>(tooSmall.data()),
         ERROR_INVALID_PARAMETER, {}},
        {"capability the driver does not have", kPrinter, DC_STAPLE, nullptr, ERROR_NOT_SUPPORTED,
         {"DrvDeviceCapabilities cap=30 device=Spool UI Printer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(kSentinel);
        // Every refusal answers -1 and sets the listed error, while the successes above leave the
        // sentinel in place.
        EXPECT_EQ(DeviceCapabilitiesW(c.device, nullptr, c.capability, nullptr, c.devmode), -1);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(TakeCalls(), c.calls);
    }
}

}  // namespace
}  // namespace spoolui_test
