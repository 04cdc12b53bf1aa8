// Read access to the fields of the driver's device mode copy that the command library uses.
// The copy is always 220 public bytes followed by the 1,752-byte private part; fields are
// read at their offsets within DevModePrivate, without alignment assumptions.
#pragma once

#include <cstring>
#include <string>

#include "common/devmode.h"
#include "windows.h"

namespace cmnd {

inline constexpr DWORD kPublicSize = DEVMODE_PUBLIC_SIZE;
inline constexpr DWORD kPrivateSize = DEVMODE_PRIVATE_SIZE;
inline constexpr DWORD kDevModeSize = kPublicSize + kPrivateSize;

// Private-part offsets (from the start of the private part).
namespace priv {
inline constexpr DWORD flags = offsetof(DevModePrivate, flags);
inline constexpr DWORD unique4 = offsetof(DevModePrivate, unique4);
inline constexpr DWORD paper_id = offsetof(DevModePrivate, paper_id);
inline constexpr DWORD mediasize = offsetof(DevModePrivate, mediasize);
inline constexpr DWORD adjustr = offsetof(DevModePrivate, adjustr);
inline constexpr DWORD adjustg = offsetof(DevModePrivate, adjustg);
inline constexpr DWORD adjustb = offsetof(DevModePrivate, adjustb);
inline constexpr DWORD adj_sharpness = offsetof(DevModePrivate, adj_sharpness);
inline constexpr DWORD adj_dark = offsetof(DevModePrivate, adj_dark);
inline constexpr DWORD adj_tone = offsetof(DevModePrivate, adj_tone);
inline constexpr DWORD adj_light = offsetof(DevModePrivate, adj_light);
inline constexpr DWORD adj_gamma = offsetof(DevModePrivate, adj_gamma);
inline constexpr DWORD color_matching = offsetof(DevModePrivate, color_matching);
inline constexpr DWORD profile_mask = offsetof(DevModePrivate, profile_mask);
inline constexpr DWORD lut_enabled = offsetof(DevModePrivate, lut_enabled);
inline constexpr DWORD lutfile = offsetof(DevModePrivate, lutfile);
inline constexpr DWORD graybalance_type = offsetof(DevModePrivate, graybalance_type);
inline constexpr DWORD chart_grid = offsetof(DevModePrivate, chart_grid);
inline constexpr DWORD adjust_chart = offsetof(DevModePrivate, adjust_chart);
inline constexpr DWORD graybalance_x = offsetof(DevModePrivate, graybalance_x);
inline constexpr DWORD graybalance_y = offsetof(DevModePrivate, graybalance_y);
inline constexpr DWORD graybalance_step = offsetof(DevModePrivate, graybalance_step);
inline constexpr DWORD graybalance_a = offsetof(DevModePrivate, graybalance_a);
inline constexpr DWORD graybalance_b = offsetof(DevModePrivate, graybalance_b);
inline constexpr DWORD borderless = offsetof(DevModePrivate, borderless);
inline constexpr DWORD laminate = offsetof(DevModePrivate, laminate);
inline constexpr DWORD cutcount_div = offsetof(DevModePrivate, cutcount_div);
inline constexpr DWORD cutcount_act = offsetof(DevModePrivate, cutcount_act);
inline constexpr DWORD handlemode = offsetof(DevModePrivate, handlemode);
inline constexpr DWORD print_adjust = offsetof(DevModePrivate, print_adjust);
inline constexpr DWORD printadjust_pattern = offsetof(DevModePrivate, printadjust_pattern);
inline constexpr DWORD printadjust_color = offsetof(DevModePrivate, printadjust_color);
inline constexpr DWORD printadjust_step = offsetof(DevModePrivate, printadjust_step);
inline constexpr DWORD hue = offsetof(DevModePrivate, hue);
inline constexpr DWORD sat = offsetof(DevModePrivate, sat);
inline constexpr DWORD val = offsetof(DevModePrivate, val);
inline constexpr DWORD intensity = offsetof(DevModePrivate, intensity);
inline constexpr DWORD lamitextfile = offsetof(DevModePrivate, lamitextfile);
inline constexpr DWORD adv_freesize = offsetof(DevModePrivate, adv_freesize);
inline constexpr DWORD paper_freesize = offsetof(DevModePrivate, paper_freesize);
inline constexpr DWORD adv_mirror = offsetof(DevModePrivate, adv_mirror);
}  // namespace priv

// Flag bits of the private part's flags word.
inline constexpr DWORD kFlagBitmapOutput = DMPF_BITMAP_OUTPUT;
inline constexpr DWORD kFlagNegative = DMPF_NEGATIVE;
inline constexpr DWORD kFlagPrinterChart = DMPF_PRINTER_CHART;
inline constexpr DWORD kFlagLayoutPaper = DMPF_LAYOUT_PAPER;
inline constexpr DWORD kFlagUseDrawingArea = DMPF_USE_DRAWING_AREA;

// A view of a kDevModeSize-byte copy.
class DevModeView {
public:
    explicit DevModeView(const BYTE* bytes) : bytes_(bytes) {}

    const DEVMODEW& Public() const { return *reinterpret_cast<const DEVMODEW*>(bytes_); }
    WORD U16(DWORD privateOffset) const { return Read<WORD>(privateOffset); }
    SHORT I16(DWORD privateOffset) const { return Read<SHORT>(privateOffset); }
    DWORD U32(DWORD privateOffset) const { return Read<DWORD>(privateOffset); }
    DWORD Flags() const { return U32(priv::flags); }
    const BYTE* Private(DWORD privateOffset) const { return bytes_ + kPublicSize + privateOffset; }
    // A zero-terminated wide text of at most `capacity` characters inside the private part.
    std::u16string WideText(DWORD privateOffset, DWORD capacity) const {
        std::u16string text;
        for (DWORD i = 0; i < capacity; ++i) {
            WCHAR c = Read<WCHAR>(privateOffset + i * 2);
            if (c == 0) break;
            text.push_back(c);
        }
        return text;
    }

private:
    template <typename T>
    T Read(DWORD privateOffset) const {
        T value;
        std::memcpy(&value, bytes_ + kPublicSize + privateOffset, sizeof(T));
        return value;
    }
    const BYTE* bytes_;
};

}  // namespace cmnd
