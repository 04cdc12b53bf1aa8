// Every status code through the installed status manager: the status read with the block's
// overrides, the message texts from the resource library in both window sizes, the retry
// rule (with the edition that never retries offline) and the display filter of the user's
// mask; and when a status read asks the peer for a refresh.
#include <gtest/gtest.h>

#include <filesystem>

#include "psm_fixture.h"

namespace psm_test {
namespace {

// One row per status code, giving what the installed library must answer for it.
struct CodeCase {
    DWORD code;
    UINT text;  // large text id (0: none)
    BOOL retry;
    BOOL shownWithMask;  // selected only, mask 0x4FFFFF
};

// Codes 0 to 255 carry no text and are not retried, each of 256 to 278 has a large text id, and
// 279 and 300 lie above the table and get none; under mask 0x4FFFFF only 276 and 277 are hidden.
const CodeCase kCodes[] = {
    {0, 0, FALSE, TRUE},        {1, 0, FALSE, TRUE},        {255, 0, FALSE, TRUE},
    {256, 5217, TRUE, TRUE},    {257, 5220, FALSE, TRUE},   {258, 5201, TRUE, TRUE},
    {259, 5203, FALSE, TRUE},   {260, 5204, TRUE, TRUE},    {261, 5205, TRUE, TRUE},
    {262, 5206, TRUE, TRUE},    {263, 5207, TRUE, TRUE},    {264, 5208, TRUE, TRUE},
    {265, 5209, TRUE, TRUE},    {266, 5210, TRUE, TRUE},    {267, 5211, TRUE, TRUE},
    {268, 5212, TRUE, TRUE},    {269, 5213, TRUE, TRUE},    {270, 5214, TRUE, TRUE},
    {271, 5215, TRUE, TRUE},    {272, 5216, TRUE, TRUE},    {273, 5219, TRUE, TRUE},
    {274, 5218, FALSE, TRUE},   {275, 5221, FALSE, TRUE},   {276, 5222, TRUE, FALSE},
    {277, 5223, TRUE, FALSE},   {278, 5224, TRUE, TRUE},    {279, 0, FALSE, TRUE},
    {300, 0, FALSE, TRUE},
};

class PsmCode : public PsmTest, public testing::WithParamInterface<CodeCase> {};

TEST_P(PsmCode, EveryExportAnswersByTheTable) {
    const CodeCase& c = GetParam();
    SetDword(PD_PRINTER_STATUS, c.code);
    // Mode 0 asks for large texts and mode 1 for small ones; a new manager is opened after each
    // write so that it uses the settings just written.
    for (LONG mode : {0, 1}) {
        WriteSettings(mode, 0, 0, 1, 0x4FFFFF);
        Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
        ASSERT_TRUE(h);
        EXPECT_EQ(psm.GetPrinterStatus(h.get()), c.code);
        LPCWSTR text = psm.GetErrorMessage(h.get(), c.code);
        ASSERT_NE(text, nullptr);
        // The small id is the large one plus 101: for 256 that is 5217 in mode 0 and 5318 in mode
        // 1. A code without text must answer an empty string, never null.
        const std::u16string expected = c.text ? ResourceString(mode ? c.text + 101 : c.text) : u"";
        EXPECT_EQ(std::u16string(text), expected) << "mode " << mode;
        if (c.text) {
            // If the resource library lacked the text, both sides above would be empty and still
            // match, so emptiness is checked on its own.
            EXPECT_FALSE(expected.empty()) << "the resource library lacks text " << c.text;
        }
        EXPECT_EQ(psm.CanRetryPrinting(h.get(), c.code), c.retry);
        EXPECT_EQ(psm.CanDisplayErrorMsg(h.get(), c.code), c.shownWithMask);
    }
    // Selection is off here, and the information handle is enough for CanDisplayErrorMsg.
    WriteSettings(0, 0, 0, 0, 0);  // nothing selected: every code shows
    Handle h(psm, psm.OpenPrinterStatusInformation(kPrinter));
    EXPECT_TRUE(psm.CanDisplayErrorMsg(h.get(), c.code));
}

INSTANTIATE_TEST_SUITE_P(Psm, PsmCode, testing::ValuesIn(kCodes),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

// One row per combination of block bits: the printer's own value, the bits set in the block, and
// the status, texts and retry answer that result.
struct BitsCase {
    const char* name;
    DWORD printerValue;
    DWORD bits;
    DWORD status;
    UINT largeText, smallText;
    BOOL retry;
};

// SMF_MEDIA_MISMATCH turns any value into 274 and wins over SMF_CHART_REFUSED; the chart bit turns
// 258 into 275; SMF_STATUS_VARIANT keeps the code but changes its texts (for 258, 5201 becomes
// 5202) and its retry answer; the last row's bits leave everything as it was.
const BitsCase kBits[] = {
    {"MismatchOverReady", 0, SMF_MEDIA_MISMATCH, 274, 5218, 5319, FALSE},
    {"MismatchWinsOverChart", 0, SMF_MEDIA_MISMATCH | SMF_CHART_REFUSED, 274, 5218, 5319, FALSE},
    {"ChartOverAJam", 258, SMF_CHART_REFUSED, 275, 5221, 5322, FALSE},
    {"JamVariant", 258, SMF_STATUS_VARIANT, 258, 5202, 5303, FALSE},
    {"PrintersMismatchWithVariant", 274, SMF_STATUS_VARIANT, 274, 5219, 5320, FALSE},
    {"DriversMismatchWithVariant", 0, SMF_STATUS_VARIANT | SMF_MEDIA_MISMATCH, 274, 5218, 5319, FALSE},
    {"OtherBitsChangeNothing", 266, SMF_DEVICE_JOB | SMF_PAGE_STARTED | SMF_MESSAGE_SHOWN, 266, 5210, 5311, TRUE},
};

class PsmBlockBits : public PsmTest, public testing::WithParamInterface<BitsCase> {};

TEST_P(PsmBlockBits, BitsOfTheBlockShapeTheAnswers) {
    const BitsCase& c = GetParam();
    SetDword(PD_PRINTER_STATUS, c.printerValue);
    // Each handle takes its message size from the settings written just before its open: the first
    // gets large texts, the second small ones.
    WriteSettings(0);
    Handle large(psm, psm.OpenPrinterStatusManager(kPrinter));
    WriteSettings(1);
    Handle small(psm, psm.OpenPrinterStatusInformation(kPrinter));
    ASSERT_TRUE(large && small);
    // The bits go into the block after both opens, so the overrides must be applied at each status
    // read.
    peer.Or(c.bits);
    EXPECT_EQ(psm.GetPrinterStatus(large.get()), c.status);
    EXPECT_EQ(psm.GetPrinterStatus(small.get()), c.status);
    EXPECT_EQ(std::u16string(psm.GetErrorMessage(large.get(), c.status)), ResourceString(c.largeText));
    EXPECT_EQ(std::u16string(psm.GetErrorMessage(small.get(), c.status)), ResourceString(c.smallText));
    EXPECT_EQ(psm.CanRetryPrinting(large.get(), c.status), c.retry);
}

INSTANTIATE_TEST_SUITE_P(Psm, PsmBlockBits, testing::ValuesIn(kBits),
                         [](const auto& info) { return std::string(info.param.name); });

using PsmStatusRead = PsmTest;

TEST_F(PsmStatusRead, RefreshIsRequestedOnlyWithoutAnAttachedManager) {
    SetDword(PD_PRINTER_STATUS, 0);
    // The peer brings the printer data up to date when it answers the refresh.
    peer.onRefresh = [&] { SetDword(PD_PRINTER_STATUS, 263); };
    // Opening already asks for a refresh, and the callback answers it with 263.
    Handle info(psm, psm.OpenPrinterStatusInformation(kPrinter));
    ASSERT_TRUE(info);
    // Resetting to 0 after the open means that 263 can only come from a refresh made by the read
    // itself.
    SetDword(PD_PRINTER_STATUS, 0);
    int before = peer.refreshes;
    EXPECT_EQ(psm.GetPrinterStatus(info.get()), 263u);  // read after the refresh
    EXPECT_EQ(peer.refreshes, before + 1);

    // Once a manager is attached, reads from either handle take the printer data as it stands and
    // ask for no refresh.
    Handle manager(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(manager);
    SetDword(PD_PRINTER_STATUS, 266);
    before = peer.refreshes;
    EXPECT_EQ(psm.GetPrinterStatus(manager.get()), 266u);
    EXPECT_EQ(psm.GetPrinterStatus(info.get()), 266u);
    EXPECT_EQ(peer.refreshes, before);
}

TEST_F(PsmStatusRead, SilentPeerLeavesTheOldDataAfterTheRefreshLimit) {
    Handle info(psm, psm.OpenPrinterStatusInformation(kPrinter));
    ASSERT_TRUE(info);
    SetDword(PD_PRINTER_STATUS, 258);
    // In Silent mode the peer never answers the refresh request.
    peer.server.SetBehaviour(peer::Handshake::Silent, 0);
    const uint64_t start = clock.Now();
    EXPECT_EQ(psm.GetPrinterStatus(info.get()), 258u);
    // The read gives up after 31 polls of 50 ms, which is 1550 ms on the virtual clock, and
    // returns the data as it was.
    EXPECT_EQ(clock.Now() - start, 31u * 50);
}

TEST_F(PsmStatusRead, UnreadableStatusReadsAsReady) {
    Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
    ASSERT_TRUE(h);
    // With the value deleted there is nothing to read, and the status then reads 0.
    ASSERT_EQ(DeletePrinterDataW(printer, PD_PRINTER_STATUS), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(psm.GetPrinterStatus(h.get()), 0u);
}

// The edition named "HKT4300PSM" never retries offline; its block is keyed by its own model code.
class PsmEditionTest : public InstalledMachineTest {};

TEST_F(PsmEditionTest, OfflineIsNotRetryableUnderTheHkt4300Name) {
    namespace fs = std::filesystem;
    // The copy gives the same library the edition's module name, and the model code of that name
    // is HKT4300, which is why the block server below is keyed by that model and port USB001.
    fs::copy_file(machine.Host(platform::ToUtf8(InDriverFolder(u"RT310VEpsm.dll"))),
                  machine.Host(platform::ToUtf8(InDriverFolder(u"HKT4300PSM.dll"))));
    platform::VirtualClockScope clock;
    BlockServer peer(clock, u"HKT4300", u"USB001");
    ASSERT_TRUE(peer.Start());
    HMODULE library = LoadLibraryW(InDriverFolder(u"HKT4300PSM.dll").c_str());
    ASSERT_NE(library, nullptr);
    PsmExports psm;
    ASSERT_TRUE(psm.Bind(library));
    {
        Handle h(psm, psm.OpenPrinterStatusManager(kPrinter));
        ASSERT_TRUE(h);  // the HKT4300 block served it
        // Under this name only offline changes; 258 and 266 still retry.
        EXPECT_FALSE(psm.CanRetryPrinting(h.get(), 256));
        EXPECT_TRUE(psm.CanRetryPrinting(h.get(), 258));
        EXPECT_TRUE(psm.CanRetryPrinting(h.get(), 266));
    }
    // The handle's scope ended above, so the handle is closed before the library that owns it is
    // unloaded.
    FreeLibrary(library);
}

}  // namespace
}  // namespace psm_test
