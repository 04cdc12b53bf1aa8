// Byte layouts that are stored in files or shared between processes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "common/description.h"
#include "common/devmode.h"
#include "common/job_info.h"
#include "common/status_link.h"

namespace {

// Each FieldAt pairs the offset and size the compiler gives a member with the offset and size the
// stored format requires. The name only labels a failing expectation.
struct FieldAt {
    const char* name;
    size_t offset;
    size_t size;
    size_t expectedOffset;
    size_t expectedSize;
};

// FIELD turns the member name into a string and measures it with offsetof and sizeof(T::f). A
// table row then reads as member, expected offset, expected size. For an array member sizeof gives
// the whole array, so dmDeviceName counts 64 bytes, which is 32 two-byte characters.
#define FIELD(T, f, off, sz) {#f, offsetof(T, f), sizeof(T::f), off, sz}

// Checks every row with EXPECT rather than ASSERT, so one run reports each misplaced or resized
// field instead of stopping at the first. count is the number of rows and must not exceed the
// table.
void ExpectTable(const FieldAt* table, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(table[i].offset, table[i].expectedOffset) << table[i].name;
        EXPECT_EQ(table[i].size, table[i].expectedSize) << table[i].name;
    }
}

// Rows are in declaration order with no gaps: each expected offset is the previous offset plus its
// size. For example, dmCollate at 100 plus 2 gives dmFormName at 102, and dmPanningHeight at 216
// plus 4 ends at the 220-byte total checked below.
TEST(DevModeLayout, PublicFieldsSitWhereTheSpoolerExpectsThem) {
    const FieldAt table[] = {
        FIELD(DEVMODEW, dmDeviceName, 0, 64),    FIELD(DEVMODEW, dmSpecVersion, 64, 2),
        FIELD(DEVMODEW, dmDriverVersion, 66, 2), FIELD(DEVMODEW, dmSize, 68, 2),
        FIELD(DEVMODEW, dmDriverExtra, 70, 2),   FIELD(DEVMODEW, dmFields, 72, 4),
        FIELD(DEVMODEW, dmOrientation, 76, 2),   FIELD(DEVMODEW, dmPaperSize, 78, 2),
        FIELD(DEVMODEW, dmPaperLength, 80, 2),   FIELD(DEVMODEW, dmPaperWidth, 82, 2),
        FIELD(DEVMODEW, dmScale, 84, 2),         FIELD(DEVMODEW, dmCopies, 86, 2),
        FIELD(DEVMODEW, dmDefaultSource, 88, 2), FIELD(DEVMODEW, dmPrintQuality, 90, 2),
        FIELD(DEVMODEW, dmColor, 92, 2),         FIELD(DEVMODEW, dmDuplex, 94, 2),
        FIELD(DEVMODEW, dmYResolution, 96, 2),   FIELD(DEVMODEW, dmTTOption, 98, 2),
        FIELD(DEVMODEW, dmCollate, 100, 2),      FIELD(DEVMODEW, dmFormName, 102, 64),
        FIELD(DEVMODEW, dmLogPixels, 166, 2),    FIELD(DEVMODEW, dmBitsPerPel, 168, 4),
        FIELD(DEVMODEW, dmPelsWidth, 172, 4),    FIELD(DEVMODEW, dmPelsHeight, 176, 4),
        FIELD(DEVMODEW, dmNup, 180, 4),          FIELD(DEVMODEW, dmDisplayFrequency, 184, 4),
        FIELD(DEVMODEW, dmICMMethod, 188, 4),    FIELD(DEVMODEW, dmICMIntent, 192, 4),
        FIELD(DEVMODEW, dmMediaType, 196, 4),    FIELD(DEVMODEW, dmDitherType, 200, 4),
        FIELD(DEVMODEW, dmReserved1, 204, 4),    FIELD(DEVMODEW, dmReserved2, 208, 4),
        FIELD(DEVMODEW, dmPanningWidth, 212, 4), FIELD(DEVMODEW, dmPanningHeight, 216, 4),
    };
    ExpectTable(table, std::size(table));
    // The total also rules out trailing padding after dmPanningHeight, since 216 + 4 is already
    // 220.
    EXPECT_EQ(sizeof(DEVMODEW), 220u);
}

// Four-byte fields such as color_matching at 50, lut_enabled at 58 and adjust_chart at 592 sit on
// two-byte boundaries, so this layout holds only if the struct is packed to at most two bytes.
// lutfile and template_folder are 520 bytes (260 two-byte characters) and lamitextfile is 512
// (256). hue, sat, val and intensity each span 12 bytes, and the single-colour rows check members
// inside those spans. hue_red shares hue's first two bytes and hue_magenta takes its last two, at
// 644 + 10.
TEST(DevModeLayout, PrivateFieldsMatchTheStoredFormat) {
    const FieldAt table[] = {
        FIELD(DevModePrivate, reserved0, 0, 4),          FIELD(DevModePrivate, signature, 4, 4),
        FIELD(DevModePrivate, flags, 8, 4),              FIELD(DevModePrivate, unique4, 12, 6),
        FIELD(DevModePrivate, paper_id, 18, 2),          FIELD(DevModePrivate, mediasize, 20, 8),
        FIELD(DevModePrivate, adjustr, 28, 2),           FIELD(DevModePrivate, adjustg, 30, 2),
        FIELD(DevModePrivate, adjustb, 32, 2),           FIELD(DevModePrivate, adj_sharpness, 34, 2),
        FIELD(DevModePrivate, adj_dark, 36, 2),          FIELD(DevModePrivate, adj_tone, 38, 2),
        FIELD(DevModePrivate, adj_light, 40, 2),         FIELD(DevModePrivate, adj_gamma, 42, 2),
        FIELD(DevModePrivate, msg_mode, 44, 2),          FIELD(DevModePrivate, msg_horizontal, 46, 2),
        FIELD(DevModePrivate, msg_vertical, 48, 2),      FIELD(DevModePrivate, color_matching, 50, 4),
        FIELD(DevModePrivate, profile, 54, 2),           FIELD(DevModePrivate, profile_mask, 56, 2),
        FIELD(DevModePrivate, lut_enabled, 58, 4),       FIELD(DevModePrivate, lutfile, 62, 520),
        FIELD(DevModePrivate, image_page, 582, 2),       FIELD(DevModePrivate, paper_landscape, 584, 2),
        FIELD(DevModePrivate, rotation_code, 586, 2),    FIELD(DevModePrivate, graybalance_type, 588, 2),
        FIELD(DevModePrivate, chart_grid, 590, 2),       FIELD(DevModePrivate, adjust_chart, 592, 4),
        FIELD(DevModePrivate, graybalance_x, 596, 2),    FIELD(DevModePrivate, graybalance_y, 598, 2),
        FIELD(DevModePrivate, graybalance_step, 600, 2), FIELD(DevModePrivate, graybalance_a, 602, 2),
        FIELD(DevModePrivate, graybalance_b, 604, 2),    FIELD(DevModePrivate, chart_neutral, 606, 2),
        FIELD(DevModePrivate, borderless, 608, 2),       FIELD(DevModePrivate, laminate, 610, 2),
        FIELD(DevModePrivate, cut_choice, 612, 2),       FIELD(DevModePrivate, cutcount_div, 614, 2),
        FIELD(DevModePrivate, cutcount_act, 616, 2),     FIELD(DevModePrivate, main_scaling, 618, 2),
        FIELD(DevModePrivate, main_enlarge, 620, 2),     FIELD(DevModePrivate, main_interpolation, 622, 2),
        FIELD(DevModePrivate, use_margins, 624, 2),      FIELD(DevModePrivate, handlemode, 626, 2),
        FIELD(DevModePrivate, print_adjust, 628, 2),     FIELD(DevModePrivate, printadjust_pattern, 630, 2),
        FIELD(DevModePrivate, printadjust_color, 632, 2), FIELD(DevModePrivate, reserved1, 634, 6),
        FIELD(DevModePrivate, printadjust_step, 640, 2), FIELD(DevModePrivate, printadjust_patterns, 642, 2),
        FIELD(DevModePrivate, hue, 644, 12),             FIELD(DevModePrivate, hue_red, 644, 2),
        FIELD(DevModePrivate, hue_magenta, 654, 2),      FIELD(DevModePrivate, sat, 656, 12),
        FIELD(DevModePrivate, sat_yellow, 658, 2),       FIELD(DevModePrivate, val, 668, 12),
        FIELD(DevModePrivate, val_green, 672, 2),        FIELD(DevModePrivate, intensity, 680, 12),
        FIELD(DevModePrivate, int_cyan, 686, 2),         FIELD(DevModePrivate, main_splitscreen, 692, 2),
        FIELD(DevModePrivate, split_gap, 694, 2),        FIELD(DevModePrivate, main_screenorder, 696, 2),
        FIELD(DevModePrivate, template_folder, 698, 520), FIELD(DevModePrivate, lamitextfile, 1218, 512),
        FIELD(DevModePrivate, stg_mask, 1730, 2),        FIELD(DevModePrivate, prt_border, 1732, 2),
        FIELD(DevModePrivate, adv_freesize, 1734, 2),    FIELD(DevModePrivate, paper_freesize, 1736, 2),
        FIELD(DevModePrivate, adv_mirror, 1738, 2),      FIELD(DevModePrivate, adv_wr_advsettings, 1740, 2),
        FIELD(DevModePrivate, msg_dispmsg, 1742, 2),     FIELD(DevModePrivate, adv_dispmsg_sel, 1744, 2),
        FIELD(DevModePrivate, adv_dispmsg_mask, 1746, 4), FIELD(DevModePrivate, adv_papreg_direction, 1750, 2),
    };
    // A row whose offset or size differs shows up here with its member name.
    ExpectTable(table, std::size(table));
    // The last row, adv_papreg_direction at 1750 plus 2, ends exactly at 1752, so the private part
    // has no trailing padding.
    EXPECT_EQ(sizeof(DevModePrivate), 1752u);
    // 1972 is the 220-byte public part plus the 1752-byte private part, and priv starting at 220
    // shows that nothing separates them.
    EXPECT_EQ(sizeof(DriverDevMode), 1972u);
    EXPECT_EQ(offsetof(DriverDevMode, priv), 220u);
}

TEST(DevModeLayout, SignatureAndFlagBitsAsStored) {
    // Value-initialised, so every byte other than the two set below is zero, and the byte checks
    // cannot pick up leftover data.
    DriverDevMode dm{};
    dm.priv.signature = PRIVATE_DEVMODE_SIGNATURE;
    dm.priv.adv_dispmsg_mask = 0x4FFFFF;
    // The checks below read the raw bytes: the signature is at 220 + 4 = 224. adv_dispmsg_mask is
    // at 220 + 1746 = 1966, so 0x4FFFFF is stored low byte first as FF FF 4F 00 across bytes 1966
    // to 1969.
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&dm);
    const BYTE signature[] = {0xD1, 0xAB, 0xCD, 0xAB};
    // Compares the stored bytes rather than the constant itself, so the test also fixes the byte
    // order of the signature.
    EXPECT_EQ(std::memcmp(bytes + 224, signature, 4), 0);
    EXPECT_EQ(bytes[1966], 0xFF);
    // Byte 1968 holding 0x4F (and not byte 1966) shows the mask is written least significant byte
    // first.
    EXPECT_EQ(bytes[1968], 0x4F);

    // Each DMPF_ constant is one distinct bit from 0x1 to 0x400. The STG_ constants form a
    // separate set that starts again at 0x1, so they must not be mixed into the same word as the
    // DMPF_ flags.
    const struct { DWORD bit; DWORD expected; } bits[] = {
        {DMPF_BIT0, 0x1},           {DMPF_ALLOW_JOURNAL, 0x2},    {DMPF_BITMAP_OUTPUT, 0x4},
        {DMPF_NEGATIVE, 0x8},       {DMPF_PRINTER_CHART, 0x10},   {DMPF_CHART_NO_PREVIEW, 0x20},
        {DMPF_SAVE_THUMBNAIL, 0x40}, {DMPF_TEST_CHART, 0x80},     {DMPF_LAYOUT_PAPER, 0x100},
        {DMPF_USE_DRAWING_AREA, 0x200}, {DMPF_PRINT_NOW, 0x400},  {STG_COPIES, 0x1},
        {STG_ENLARGE, 0x2},         {STG_GAMMA, 0x4},             {STG_TONE, 0x8},
        {STG_SHARPNESS, 0x10},
    };
    for (const auto& b : bits) EXPECT_EQ(b.bit, b.expected);
}

// JobInfo embeds a whole DriverDevMode (1972 bytes) and then one PaperOption (96 bytes). Its last
// field, rows at 19008, ends at the 19012 total. PaperOption's listed fields start at 20 and end
// at 92 + 2 = 94, leaving 2 bytes before its 96-byte size. FeatureNode leaves a gap from 22 to 24
// so that its eight-byte firstOption is eight-aligned. StatusMonitorBlock ends with a 20-byte
// MessageSettings of five four-byte fields.
TEST(StoredRecordLayout, JobInfoStatusBlockAndPaper) {
    const FieldAt table[] = {
        FIELD(JobInfo, devmode, 0, 1972),          FIELD(JobInfo, paper, 1972, 96),
        FIELD(JobInfo, state, 2068, 4),            FIELD(JobInfo, pages_spooled, 2072, 4),
        FIELD(JobInfo, pages_placed, 2076, 4),     FIELD(JobInfo, sheets_sent, 2080, 4),
        FIELD(JobInfo, sheet_width, 2084, 4),      FIELD(JobInfo, sheet_height, 2088, 4),
        FIELD(JobInfo, tile_width, 2092, 4),       FIELD(JobInfo, tile_height, 2096, 4),
        FIELD(JobInfo, landscape, 2100, 4),        FIELD(JobInfo, tiles_per_sheet, 2104, 4),
        FIELD(JobInfo, tile_origin, 2108, 512),    FIELD(JobInfo, tile_order, 2620, 16384),
        FIELD(JobInfo, columns, 19004, 4),         FIELD(JobInfo, rows, 19008, 4),
        FIELD(StatusMonitorBlock, flags, 0, 4),    FIELD(StatusMonitorBlock, reserved, 4, 4),
        FIELD(StatusMonitorBlock, printerName, 8, 512), FIELD(StatusMonitorBlock, settings, 520, 20),
        FIELD(MessageSettings, mode, 0, 4),        FIELD(MessageSettings, x, 4, 4),
        FIELD(MessageSettings, y, 8, 4),           FIELD(MessageSettings, selectedOnly, 12, 4),
        FIELD(MessageSettings, codeMask, 16, 4),
        FIELD(PaperOption, paperId, 20, 2),        FIELD(PaperOption, displayNameId, 22, 2),
        FIELD(PaperOption, mediaNameId, 24, 2),    FIELD(PaperOption, printerPaperId, 26, 2),
        FIELD(PaperOption, mediaIds, 28, 8),       FIELD(PaperOption, width, 36, 4),
        FIELD(PaperOption, height, 40, 4),         FIELD(PaperOption, margins, 44, 16),
        FIELD(PaperOption, inset, 60, 16),         FIELD(PaperOption, pixelWidth, 76, 4),
        FIELD(PaperOption, pixelHeight, 80, 4),    FIELD(PaperOption, freeBorderless, 84, 2),
        FIELD(PaperOption, cutSlot, 86, 2),        FIELD(PaperOption, rotation, 88, 2),
        FIELD(PaperOption, layoutIndex, 90, 2),    FIELD(PaperOption, orientation, 92, 2),
        FIELD(FeatureNode, next, 0, 8),            FIELD(FeatureNode, name, 8, 8),
        FIELD(FeatureNode, id, 16, 2),             FIELD(FeatureNode, optionCount, 18, 2),
        FIELD(FeatureNode, selected, 20, 2),       FIELD(FeatureNode, firstOption, 24, 8),
        FIELD(PrinterDescription, guard, 0, 4),    FIELD(PrinterDescription, size, 4, 4),
        FIELD(PrinterDescription, firstFeature, 20, 8),
    };
    ExpectTable(table, std::size(table));
    // 19012 has no padding past rows, which matters because the record is stored byte for byte.
    EXPECT_EQ(sizeof(JobInfo), 19012u);
    EXPECT_EQ(sizeof(StatusMonitorBlock), 540u);
    EXPECT_EQ(sizeof(PaperOption), 96u);
}

// Each device cancel, refresh and spooler cancel has a request, busy and done bit. Each group of
// three starts on its own hex digit, above the low single-purpose bits that end at 0x40.
TEST(StoredRecordLayout, StatusBitsAndNames) {
    const struct { DWORD bit; DWORD expected; } bits[] = {
        {SMF_MANAGER_ATTACHED, 0x1},        {SMF_MESSAGE_SHOWN, 0x2},         {SMF_MEDIA_MISMATCH, 0x4},
        {SMF_PAGE_STARTED, 0x8},            {SMF_DEVICE_JOB, 0x10},           {SMF_STATUS_VARIANT, 0x20},
        {SMF_CHART_REFUSED, 0x40},          {SMF_DEVICE_CANCEL_REQUEST, 0x10000}, {SMF_DEVICE_CANCEL_BUSY, 0x20000},
        {SMF_DEVICE_CANCEL_DONE, 0x40000},  {SMF_REFRESH_REQUEST, 0x100000},  {SMF_REFRESH_BUSY, 0x200000},
        {SMF_REFRESH_DONE, 0x400000},       {SMF_SPOOLER_CANCEL_REQUEST, 0x1000000},
        {SMF_SPOOLER_CANCEL_BUSY, 0x2000000}, {SMF_SPOOLER_CANCEL_DONE, 0x4000000},
    };
    // Pins each status bit's numeric value.
    for (const auto& b : bits) EXPECT_EQ(b.bit, b.expected);
}

}  // namespace
