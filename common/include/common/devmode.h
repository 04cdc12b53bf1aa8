// The driver's device mode: the public DEVMODEW (220 bytes) followed by the driver's
// private part (1,752 bytes). The spooler stores this block with printers and jobs, and
// the driver writes it into job-information files and page spool trailers, so every
// offset and width below is a persisted format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "windows.h"

// Marks a private part written by this driver (bytes D1 AB CD AB).
#define PRIVATE_DEVMODE_SIGNATURE 0xABCDABD1u

// Bits of DevModePrivate::flags.
#define DMPF_BIT0 0x1u
// Each flag is its own bit of the persisted flags word, so existing values must never be
// renumbered or reused.
#define DMPF_ALLOW_JOURNAL 0x2u
#define DMPF_BITMAP_OUTPUT 0x4u
#define DMPF_NEGATIVE 0x8u
#define DMPF_PRINTER_CHART 0x10u
#define DMPF_CHART_NO_PREVIEW 0x20u
#define DMPF_SAVE_THUMBNAIL 0x40u
#define DMPF_TEST_CHART 0x80u
#define DMPF_LAYOUT_PAPER 0x100u
#define DMPF_USE_DRAWING_AREA 0x200u
#define DMPF_PRINT_NOW 0x400u

// Bits of DevModePrivate::stg_mask: take the value from the printer's data.
#define STG_COPIES 0x1u
// These bits live in the WORD stg_mask, so at most 16 of them fit.
#define STG_ENLARGE 0x2u
#define STG_GAMMA 0x4u
#define STG_TONE 0x8u
#define STG_SHARPNESS 0x10u

// Colour order of the per-colour arrays (hue, saturation, value, intensity, print adjust).
enum ColorIndex : int { COLOR_RED = 0, COLOR_YELLOW, COLOR_GREEN, COLOR_CYAN, COLOR_BLUE, COLOR_MAGENTA };

// The byte size of DEVMODEW under this packing; the assertion on the offset of priv checks it.
#define DEVMODE_PUBLIC_SIZE 220
#define DEVMODE_PRIVATE_SIZE 1752
// 220 + 1752 = 1972 bytes, the size of the whole block that job-information records store before
// their paper copy.
#define DRIVER_DEVMODE_SIZE (DEVMODE_PUBLIC_SIZE + DEVMODE_PRIVATE_SIZE)
// The three text lengths count WCHARs: 260 characters take 520 bytes, so lutfile runs from P+62 to
// P+581 and image_page starts at P+582.
#define DEVMODE_LUTFILE_CHARS 260
// 260 characters from P+698 end at P+1217, where lamitextfile starts.
#define DEVMODE_TEMPLATE_CHARS 260
// 256 characters (512 bytes) from P+1218 end at P+1729, where stg_mask starts.
#define DEVMODE_LAMITEXT_CHARS 256

#pragma pack(push, 2)
// Packing of 2 lets DWORDs sit at offsets that are not multiples of four (P+50, P+58, P+592,
// P+1746); with natural alignment the compiler would pad before them and shift every later field
// of the persisted layout.
struct DevModePrivate {
    DWORD reserved0;             // P+0
    DWORD signature;             // P+4
    DWORD flags;                 // P+8   DMPF_*
    // Six bytes (four tag characters, a zero, a space) so that paper_id lands at P+18.
    char unique4[6];             // P+12  model tag: 4 characters, 0, space
    WORD paper_id;               // P+18
    // Four WORDs, P+20 to P+27.
    WORD mediasize[4];           // P+20
    SHORT adjustr;               // P+28
    SHORT adjustg;               // P+30
    SHORT adjustb;               // P+32
    SHORT adj_sharpness;         // P+34
    SHORT adj_dark;              // P+36
    SHORT adj_tone;              // P+38
    SHORT adj_light;             // P+40
    WORD adj_gamma;              // P+42
    WORD msg_mode;               // P+44
    SHORT msg_horizontal;        // P+46
    SHORT msg_vertical;          // P+48
    // Unaligned DWORD, placed at P+50 only because of pack(2).
    DWORD color_matching;        // P+50
    WORD profile;                // P+54
    WORD profile_mask;           // P+56
    DWORD lut_enabled;           // P+58
    WCHAR lutfile[DEVMODE_LUTFILE_CHARS];  // P+62
    WORD image_page;             // P+582
    WORD paper_landscape;        // P+584
    WORD rotation_code;          // P+586
    WORD graybalance_type;       // P+588
    WORD chart_grid;             // P+590
    DWORD adjust_chart;          // P+592
    SHORT graybalance_x;         // P+596
    SHORT graybalance_y;         // P+598
    SHORT graybalance_step;      // P+600
    SHORT graybalance_a;         // P+602
    SHORT graybalance_b;         // P+604
    WORD chart_neutral;          // P+606
    WORD borderless;             // P+608
    WORD laminate;               // P+610
    WORD cut_choice;             // P+612
    WORD cutcount_div;           // P+614
    WORD cutcount_act;           // P+616
    WORD main_scaling;           // P+618
    WORD main_enlarge;           // P+620
    WORD main_interpolation;     // P+622
    WORD use_margins;            // P+624
    WORD handlemode;             // P+626
    WORD print_adjust;           // P+628
    WORD printadjust_pattern;    // P+630
    WORD printadjust_color;      // P+632
    // Three unused words fill P+634 to P+639 so that printadjust_step stays at P+640.
    WORD reserved1[3];           // P+634
    WORD printadjust_step;       // P+640
    WORD printadjust_patterns;   // P+642
    // Each anonymous union lets the six-entry array and the named fields share the same 12 bytes,
    // in ColorIndex order, so hue[COLOR_MAGENTA] is hue_magenta at P+644 + 5 * 2 = P+654.
    union {  // P+644  red, yellow, green, cyan, blue, magenta
        SHORT hue[6];
        struct {
            SHORT hue_red, hue_yellow, hue_green, hue_cyan, hue_blue, hue_magenta;
        };
    };
    // Starts right after the 12 bytes of hue.
    union {  // P+656
        SHORT sat[6];
        struct {
            SHORT sat_red, sat_yellow, sat_green, sat_cyan, sat_blue, sat_magenta;
        };
    };
    union {  // P+668
        SHORT val[6];
        struct {
            SHORT val_red, val_yellow, val_green, val_cyan, val_blue, val_magenta;
        };
    };
    // Ends at P+691, so main_splitscreen follows at P+692.
    union {  // P+680
        SHORT intensity[6];
        struct {
            SHORT int_red, int_yellow, int_green, int_cyan, int_blue, int_magenta;
        };
    };
    WORD main_splitscreen;       // P+692
    WORD split_gap;              // P+694
    WORD main_screenorder;       // P+696
    WCHAR template_folder[DEVMODE_TEMPLATE_CHARS];  // P+698
    WCHAR lamitextfile[DEVMODE_LAMITEXT_CHARS];     // P+1218
    WORD stg_mask;               // P+1730
    WORD prt_border;             // P+1732
    WORD adv_freesize;           // P+1734
    WORD paper_freesize;         // P+1736
    WORD adv_mirror;             // P+1738
    WORD adv_wr_advsettings;     // P+1740
    WORD msg_dispmsg;            // P+1742
    WORD adv_dispmsg_sel;        // P+1744
    // Another unaligned DWORD, at P+1746.
    DWORD adv_dispmsg_mask;      // P+1746
    // The last field: P+1750 + 2 = 1752 bytes, the private size.
    SHORT adv_papreg_direction;  // P+1750
};

// The public part is followed directly by the private part. PrivateOf finds the private part at
// dmSize bytes from the start, which is priv only when dmSize is 220.
struct DriverDevMode {
    DEVMODEW dm;
    DevModePrivate priv;
};
#pragma pack(pop)

using PDriverDevMode = DriverDevMode*;

// The assertions pin every persisted offset, so a field inserted, removed or resized anywhere
// stops the build here.
static_assert(sizeof(DevModePrivate) == DEVMODE_PRIVATE_SIZE);
static_assert(sizeof(DriverDevMode) == DRIVER_DEVMODE_SIZE);
// Confirms that DEVMODEW is exactly 220 bytes under this packing.
static_assert(offsetof(DriverDevMode, priv) == DEVMODE_PUBLIC_SIZE);
static_assert(offsetof(DevModePrivate, reserved0) == 0);
static_assert(offsetof(DevModePrivate, signature) == 4);
static_assert(offsetof(DevModePrivate, flags) == 8);
static_assert(offsetof(DevModePrivate, unique4) == 12);
static_assert(offsetof(DevModePrivate, paper_id) == 18);
static_assert(offsetof(DevModePrivate, mediasize) == 20);
static_assert(offsetof(DevModePrivate, adjustr) == 28);
static_assert(offsetof(DevModePrivate, adjustg) == 30);
static_assert(offsetof(DevModePrivate, adjustb) == 32);
static_assert(offsetof(DevModePrivate, adj_sharpness) == 34);
static_assert(offsetof(DevModePrivate, adj_dark) == 36);
static_assert(offsetof(DevModePrivate, adj_tone) == 38);
static_assert(offsetof(DevModePrivate, adj_light) == 40);
static_assert(offsetof(DevModePrivate, adj_gamma) == 42);
static_assert(offsetof(DevModePrivate, msg_mode) == 44);
static_assert(offsetof(DevModePrivate, msg_horizontal) == 46);
static_assert(offsetof(DevModePrivate, msg_vertical) == 48);
static_assert(offsetof(DevModePrivate, color_matching) == 50);
static_assert(offsetof(DevModePrivate, profile) == 54);
static_assert(offsetof(DevModePrivate, profile_mask) == 56);
static_assert(offsetof(DevModePrivate, lut_enabled) == 58);
static_assert(offsetof(DevModePrivate, lutfile) == 62);
static_assert(offsetof(DevModePrivate, image_page) == 582);
static_assert(offsetof(DevModePrivate, paper_landscape) == 584);
static_assert(offsetof(DevModePrivate, rotation_code) == 586);
static_assert(offsetof(DevModePrivate, graybalance_type) == 588);
static_assert(offsetof(DevModePrivate, chart_grid) == 590);
static_assert(offsetof(DevModePrivate, adjust_chart) == 592);
static_assert(offsetof(DevModePrivate, graybalance_x) == 596);
static_assert(offsetof(DevModePrivate, graybalance_y) == 598);
static_assert(offsetof(DevModePrivate, graybalance_step) == 600);
static_assert(offsetof(DevModePrivate, graybalance_a) == 602);
static_assert(offsetof(DevModePrivate, graybalance_b) == 604);
static_assert(offsetof(DevModePrivate, chart_neutral) == 606);
static_assert(offsetof(DevModePrivate, borderless) == 608);
static_assert(offsetof(DevModePrivate, laminate) == 610);
static_assert(offsetof(DevModePrivate, cut_choice) == 612);
static_assert(offsetof(DevModePrivate, cutcount_div) == 614);
static_assert(offsetof(DevModePrivate, cutcount_act) == 616);
static_assert(offsetof(DevModePrivate, main_scaling) == 618);
static_assert(offsetof(DevModePrivate, main_enlarge) == 620);
static_assert(offsetof(DevModePrivate, main_interpolation) == 622);
static_assert(offsetof(DevModePrivate, use_margins) == 624);
static_assert(offsetof(DevModePrivate, handlemode) == 626);
static_assert(offsetof(DevModePrivate, print_adjust) == 628);
static_assert(offsetof(DevModePrivate, printadjust_pattern) == 630);
static_assert(offsetof(DevModePrivate, printadjust_color) == 632);
static_assert(offsetof(DevModePrivate, reserved1) == 634);
static_assert(offsetof(DevModePrivate, printadjust_step) == 640);
static_assert(offsetof(DevModePrivate, printadjust_patterns) == 642);
static_assert(offsetof(DevModePrivate, hue) == 644);
static_assert(offsetof(DevModePrivate, sat) == 656);
static_assert(offsetof(DevModePrivate, val) == 668);
static_assert(offsetof(DevModePrivate, intensity) == 680);
// Proves that the named members of a union line up with its array: the sixth hue field sits at the
// array's last entry.
static_assert(offsetof(DevModePrivate, hue_magenta) == 654);
// The named view of intensity starts where the array does.
static_assert(offsetof(DevModePrivate, int_red) == 680);
static_assert(offsetof(DevModePrivate, main_splitscreen) == 692);
static_assert(offsetof(DevModePrivate, split_gap) == 694);
static_assert(offsetof(DevModePrivate, main_screenorder) == 696);
static_assert(offsetof(DevModePrivate, template_folder) == 698);
static_assert(offsetof(DevModePrivate, lamitextfile) == 1218);
static_assert(offsetof(DevModePrivate, stg_mask) == 1730);
static_assert(offsetof(DevModePrivate, prt_border) == 1732);
static_assert(offsetof(DevModePrivate, adv_freesize) == 1734);
static_assert(offsetof(DevModePrivate, paper_freesize) == 1736);
static_assert(offsetof(DevModePrivate, adv_mirror) == 1738);
static_assert(offsetof(DevModePrivate, adv_wr_advsettings) == 1740);
static_assert(offsetof(DevModePrivate, msg_dispmsg) == 1742);
static_assert(offsetof(DevModePrivate, adv_dispmsg_sel) == 1744);
static_assert(offsetof(DevModePrivate, adv_dispmsg_mask) == 1746);
// The final check; the struct size assertion above covers the two bytes of this field.
static_assert(offsetof(DevModePrivate, adv_papreg_direction) == 1750);
