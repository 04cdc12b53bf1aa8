/*
 * Builds the inputs the job-side tests share: a 300 dpi portrait device mode, paper records, a job
 * state whose resize binding calls NearestResize, a picture whose pixels hold their own
 * coordinates, and helpers for little-endian fields and character widths. NearestResize writes its
 * mode to the global lastResizeMode. Tests set that to -1 before a call and read it afterwards to
 * learn which mode the caller asked for. PixelAt reads in display coordinates whatever the row
 * order, so checks written with it hold for bottom-up and top-down buffers alike.
 */
#include "job_fixtures.h"

#include <cstring>

#include "graphics_job/page_image.h"

namespace job_test {

INT lastResizeMode = -1;

DriverDevMode MakeDevMode() {
    DriverDevMode d{};
    d.dm.dmSize = DEVMODE_PUBLIC_SIZE;
    d.dm.dmDriverExtra = DEVMODE_PRIVATE_SIZE;
    d.dm.dmOrientation = DMORIENT_PORTRAIT;
    d.dm.dmPrintQuality = 300;
    d.dm.dmYResolution = 300;
    // sizeof the literal counts its terminating zero, so the copied name is zero-terminated.
    std::memcpy(d.dm.dmDeviceName, u"RT-310 Series", sizeof(u"RT-310 Series"));
    d.priv.signature = PRIVATE_DEVMODE_SIGNATURE;
    std::memcpy(d.priv.unique4, "RT31\0 ", 6);
    d.priv.main_scaling = 100;
    d.priv.main_interpolation = 2;
    return d;
}

PaperOption MakePaper(LONG width, LONG height, RECT margins, RECT inset, LONG pixelWidth, LONG pixelHeight,
                      SHORT layoutIndex) {
    PaperOption p{};
    p.width = width;
    p.height = height;
    p.margins[0] = margins.left;
    p.margins[1] = margins.top;
    p.margins[2] = margins.right;
    p.margins[3] = margins.bottom;
    p.inset[0] = inset.left;
    p.inset[1] = inset.top;
    p.inset[2] = inset.right;
    p.inset[3] = inset.bottom;
    p.pixelWidth = pixelWidth;
    p.pixelHeight = pixelHeight;
    p.layoutIndex = layoutIndex;
    return p;
}

INT NearestResize(const BYTE* input, INT, INT, INT left, INT top, INT width, INT height, INT inputStride,
                  BYTE* output, INT outputWidth, INT outputHeight, INT outputStride, INT mode) {
    // The mode is recorded before any check, so refused calls still show up.
    lastResizeMode = mode;
    if (width <= 0 || height <= 0 || outputWidth <= 0 || outputHeight <= 0) return 0;
    for (INT oy = 0; oy < outputHeight; ++oy) {
        // The product is taken in 64 bits so it cannot overflow INT. For example, output column
        // 159 of 160 from a 40-wide source reads column 159 x 40 / 160 = 39.
        const INT sy = top + INT(int64_t(oy) * height / outputHeight);
        for (INT ox = 0; ox < outputWidth; ++ox) {
            const INT sx = left + INT(int64_t(ox) * width / outputWidth);
            std::memcpy(output + ptrdiff_t(oy) * outputStride + ptrdiff_t(ox) * 3,
                        input + ptrdiff_t(sy) * inputStride + ptrdiff_t(sx) * 3, 3);
        }
    }
    return 1;
}

std::unique_ptr<graphics_job::JobState> MakeJobState(DriverDevMode* devmode) {
    auto state = std::make_unique<graphics_job::JobState>();
    // Zeroing the whole state first makes every field not set below start at zero, the printer
    // handle included.
    std::memset(static_cast<void*>(state.get()), 0, sizeof *state);
    state->devmode = devmode;
    GetTempPathW(MAX_PATH, state->tempFolder);
    std::u16string info = std::u16string(state->tempFolder) + u"RT310VEJI.TMP";
    // The copy includes the terminating zero.
    std::memcpy(state->jobInfoPath, info.c_str(), (info.size() + 1) * sizeof(WCHAR));
    // A non-zero module handle together with the entry makes the resize binding present. Tests
    // assign ResizeLibrary{} to remove it.
    state->resize.module = reinterpret_cast<HMODULE>(uintptr_t(1));
    state->resize.entry = &NearestResize;
    return state;
}

graphics::ImageBuffer PatternPicture(LONG width, LONG height) {
    graphics::ImageBuffer image;
    graphics_job::AllocImage24(&image, width, height);
    for (LONG y = 0; y < height; ++y) {
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = const_cast<BYTE*>(PixelAt(image, DWORD(x), DWORD(y)));
            // The bytes wrap at 256, so coordinates past 255 repeat their values.
            p[0] = BYTE(x);
            p[1] = BYTE(y);
            p[2] = BYTE(x ^ y);
        }
    }
    return image;
}

const BYTE* PixelAt(const graphics::ImageBuffer& image, DWORD x, DWORD y) {
    // A bottom-up buffer stores display row y at row height - 1 - y.
    const DWORD row = (image.flags & graphics::IMGF_BOTTOM_UP) ? image.height - 1 - y : y;
    return image.bits + size_t(row) * image.stride + size_t(x) * (image.bitsPerPixel / 8);
}

std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Le16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
std::string Narrow(const std::u16string& text) {
    std::string out;
    // Each 16-bit unit keeps only its low byte, so only text below 256 survives the round trip.
    for (char16_t c : text) out.push_back(char(c));
    return out;
}

}  // namespace job_test
