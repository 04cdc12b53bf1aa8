// Text labels through a memory context on the display, or through the utility program.
#include "graphics_job/text_label.h"

#include <string>

#include "common/printer_access.h"
#include "common/process_start.h"
#include "graphics/soft_blit.h"
#include "platform/text.h"

namespace graphics_job {

namespace {

// The digits and minus sign from std::to_string are ASCII, so widening each char to one UTF-16
// unit keeps the text: -12 gives u"-12".
std::u16string Number(LONG value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The length in UTF-16 units, as an int, because GetTextExtentPoint32W and TextOutW take an int
// count.
int TextLength(LPCWSTR text) { return int(platform::WideView(text).size()); }

// Reads exactly `size` bytes from the start of the file; false for a shorter file.
bool ReadExactly(LPCWSTR path, BYTE* block, DWORD size) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD read = 0;
    const bool ok = ReadFile(file, block, size, &read, nullptr) && read == size;
    CloseHandle(file);
    return ok;
}

// Both null and INVALID_HANDLE_VALUE count as no handle, so either leaves the handle unused and
// unclosed.
bool IsProcessHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

// For file X, text AB, width 200 and height 50, this gives /F "X" /T "AB" /W 200 /H 50.
std::u16string UtilityArguments(LPCWSTR file, LPCWSTR text, LONG width, LONG height) {
    return u"/F \"" + std::u16string(platform::WideView(file)) + u"\" /T \"" +
           std::u16string(platform::WideView(text)) + u"\" /W " + Number(width) + u" /H " + Number(height);
}

// Returns 0 when no display or memory context can be made, so the caller tries the utility
// instead; -1 when the bitmap, font or measuring fails; 1 when the block holds the drawn label.
int DrawLabelOnDisplay(BYTE* block, LONG width, LONG height, LPCWSTR text) {
    HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    if (display == nullptr) return 0;
    HDC memory = CreateCompatibleDC(display);
    if (memory == nullptr) {
        DeleteDC(display);
        return 0;
    }
    const DWORD stride = LabelStride(width);
    int result = -1;
    // A monochrome bitmap over the label block (what CreateBitmapIndirect would make of it).
    HBITMAP bitmap = CreateBitmap(width, height, 1, 1, block);
    if (bitmap != nullptr) {
        HGDIOBJ previousBitmap = SelectObject(memory, bitmap);
        // A fresh memory context maps 1:1 with its origins at (0, 0) (MM_TEXT).
        SetTextColor(memory, 0);
        SetBkMode(memory, TRANSPARENT);
        LOGFONTW lf{};
        lf.lfHeight = LABEL_FONT_HEIGHT;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = 0;
        lf.lfOutPrecision = 7;  // TrueType fonts only
        CopyWideBounded(lf.lfFaceName, u"Arial", LF_FACESIZE);
        const int length = TextLength(text);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ previousFont = font ? SelectObject(memory, font) : nullptr;
        // Without a selected font nothing is measured, so the loop below is skipped and no label
        // is drawn.
        bool fits = previousFont != nullptr;
        SIZE extent{};
        // Each pass measures the text and, while it is too big, lowers the font height by one.
        // Text 120 wide in a 100-wide label shrinks step by step until its extent is at most 100
        // by the label height.
        while (fits) {
            if (!GetTextExtentPoint32W(memory, text, length, &extent)) {
                fits = false;
            } else if (extent.cx <= width && extent.cy <= height) {
                break;
            } else if (lf.lfHeight <= 1) {
                fits = false;  // not even the smallest font fits: no label
            } else {
                // The old font is put back before the current one is deleted, so a selected font
                // is never deleted.
                SelectObject(memory, previousFont);
                DeleteObject(font);
                lf.lfHeight -= 1;
                font = CreateFontIndirectW(&lf);
                fits = font != nullptr && SelectObject(memory, font) != nullptr;
            }
        }
        if (fits) {
            SetTextAlign(memory, TA_LEFT | TA_TOP);
            // WHITENESS paints the whole label white before the text goes on, so no earlier block
            // bytes show through.
            BitBlt(memory, 0, 0, width, height, nullptr, 0, 0, WHITENESS);
            // The text is centred across and set a quarter of the way down the spare height: width
            // 200, height 60 and extent 120 x 20 give (40, 10).
            TextOutW(memory, (width - extent.cx) / 2, (height - extent.cy) / 4, text, length);
        }
        if (font != nullptr) {
            SelectObject(memory, previousFont);
            DeleteObject(font);
        }
        // The bitmap is deselected before its bits are read back and before it is deleted.
        SelectObject(memory, previousBitmap);
        const LONG size = LONG(stride * DWORD(height));
        // Success needs the text to fit and the whole stride x height bytes copied back into the
        // block.
        if (fits && GetBitmapBits(bitmap, size, block) == size) result = 1;
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    DeleteDC(display);
    return result;
}

int DrawLabelWithUtility(HANDLE printer, BYTE* block, LONG width, LONG height, LPCWSTR text) {
    // The text stands in double quotes on the program's command line.
    if (!IsQuotableArgument(text)) return -1;
    WCHAR folder[MAX_PATH], file[MAX_PATH], program[MAX_PATH];
    // GetTempFileNameW with 0 creates the empty file, which DeleteFileW below removes on every
    // path.
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, u"bmp", 0, file) == 0) return -1;
    int result = -1;
    if (PathFromDriverStem(printer, nullptr, program, MAX_PATH, SUFFIX_UTILITY_PROGRAM)) {
        const std::u16string arguments = UtilityArguments(file, text, width, height);
        STARTUPINFOW startup{};
        PROCESS_INFORMATION process{};
        StartProcessInUserSession(program, arguments.c_str(), &startup, &process);
        DWORD code = 0;
        if (IsProcessHandle(process.hProcess) && GetExitCodeProcess(process.hProcess, &code)) {
            // The program is waited for without limit before its output file is read.
            WaitForSingleObject(process.hProcess, INFINITE);
            // The program must write at least stride x height bytes; only those first bytes are
            // read.
            if (ReadExactly(file, block, LabelStride(width) * DWORD(height))) result = 1;
        }
        if (IsProcessHandle(process.hThread)) CloseHandle(process.hThread);
        if (IsProcessHandle(process.hProcess)) CloseHandle(process.hProcess);
    }
    DeleteFileW(file);
    return result;
}

// Returns -1 for bad arguments or when no label could be drawn, 0 when the block cannot be had or
// the blit fails, and 1 when the label was copied into the destination.
int RenderTextLabel(const JobState* state, graphics::ImageBuffer* destination, LPCWSTR text, const RECT* rect) {
    if (state == nullptr || destination == nullptr || text == nullptr || rect == nullptr) return -1;
    const LONG width = rect->right - rect->left, height = rect->bottom - rect->top;
    // An empty or inverted rectangle fails here, as does one wider or taller than 0x7FFF.
    if (width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF) return -1;
    const DWORD size = LabelStride(width) * DWORD(height);
    auto* block = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, size));
    if (block == nullptr) return 0;
    int drawn = DrawLabelOnDisplay(block, width, height, text);
    // Only a 0 from the display, meaning no context, falls back to the utility; a -1 is final.
    if (drawn == 0) drawn = DrawLabelWithUtility(state->printer, block, width, height, text);
    int result = -1;
    if (drawn == 1) {
        graphics::ImageBuffer label;
        label.width = DWORD(width);
        label.height = DWORD(height);
        label.bitsPerPixel = 1;
        label.compression = graphics::IMG_COMPRESSION_NONE;
        // The label borrows the block without owning it; the block is freed below after the blit.
        label.bits = block;
        label.size = size;
        label.stride = LabelStride(width);
        label.flags = 0;
        const RECT source{0, 0, width, height};
        graphics::BlitContext context;
        result = graphics::SoftBlit(&context, destination, &label, rect, &source, nullptr, nullptr, 0xCC0000, nullptr,
                                    nullptr, nullptr, nullptr) < 0
                     ? 0
                     : 1;
    }
    GlobalFree(block);
    return result;
}

}  // namespace graphics_job
