// The test chart print: a copy of the working device mode with the grey balance neutral and
// the test chart mark, a printer device context over it, and the chart picture stretched
// onto one page by a whole percentage, as large as the page takes, centred.
#include "test_chart.h"

#include <cstdint>
#include <cstring>

#include "common/devmode.h"
#include "common/printer_access.h"
#include "page_mechanics.h"

namespace ui {

namespace {

#define LAMINATE_FROM_TEMPLATE 5
#define LAMINATE_PLAIN 1
#define CHART_FILE_LIMIT (64u << 20)

// The chart picture's file read whole; false when it cannot be read.
bool ReadChartFile(LPCWSTR path, BYTE** data, DWORD* size) {
    *data = nullptr;
    *size = 0;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    const DWORD bytes = GetFileSize(file, &high);
    BYTE* buffer = nullptr;
    if (bytes != INVALID_FILE_SIZE && high == 0 && bytes <= CHART_FILE_LIMIT)
        buffer = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, bytes ? bytes : 1));
    DWORD got = 0;
    if (buffer && (!ReadFile(file, buffer, bytes, &got, nullptr) || got != bytes)) {
        GlobalFree(buffer);
        buffer = nullptr;
    }
    CloseHandle(file);
    if (!buffer) return false;
    *data = buffer;
    *size = bytes;
    return true;
}

// The picture stretched by one whole percentage onto the printable page, centred.
void DrawChart(HDC dc, const ChartPicture& picture) {
    // The file puts its BITMAPINFO 14 bytes in: it is read from an aligned copy.
    auto* info = static_cast<BITMAPINFO*>(GlobalAlloc(GMEM_FIXED, picture.headerBytes));
    if (!info) return;
    std::memcpy(info, picture.header, picture.headerBytes);
    const RECT at = PlaceChart(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), picture.width, picture.height);
    // A colour table in a BMP file holds RGB quads, never palette indexes.
    StretchDIBits(dc, at.left, at.top, at.right - at.left, at.bottom - at.top, 0, 0, picture.width, picture.height,
                  picture.pixels, info, DIB_RGB_COLORS, SRCCOPY);
    GlobalFree(info);
}

}  // namespace

void PrepareChartDevMode(DriverDevMode* dm) {
    DevModePrivate& p = dm->priv;
    p.graybalance_x = p.graybalance_y = p.graybalance_step = 0;
    p.graybalance_a = p.graybalance_b = 0;
    p.graybalance_type = 2;
    p.flags |= DMPF_TEST_CHART;
    if (p.chart_neutral != 0) p.adjustr = p.adjustg = p.adjustb = p.adj_dark = p.adj_tone = p.adj_light = 0;
    if (p.laminate == LAMINATE_FROM_TEMPLATE) p.laminate = LAMINATE_PLAIN;
}

RECT PlaceChart(int pageWidth, int pageHeight, LONG pictureWidth, LONG pictureHeight) {
    const int sx = MulDiv(pageWidth, 100, pictureWidth), sy = MulDiv(pageHeight, 100, pictureHeight);
    if (sx < sy) {
        const int h = MulDiv(pictureHeight, sx, 100), y = (pageHeight - h) / 2;
        return RECT{0, y, pageWidth, y + h};
    }
    const int w = MulDiv(pictureWidth, sy, 100), x = (pageWidth - w) / 2;
    return RECT{x, 0, x + w, pageHeight};
}

bool ParseChartPicture(const BYTE* file, size_t size, ChartPicture* out) {
    if (!file || size < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return false;
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    std::memcpy(&fh, file, sizeof fh);
    std::memcpy(&ih, file + sizeof fh, sizeof ih);
    if (fh.bfType != 0x4D42 || ih.biSize < sizeof(BITMAPINFOHEADER) || ih.biSize > size - sizeof fh) return false;
    if (ih.biPlanes != 1 || ih.biWidth <= 0 || ih.biHeight == 0 || ih.biHeight == LONG(0x80000000)) return false;
    if (ih.biCompression != BI_RGB) return false;
    const WORD bits = ih.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    uint64_t colours = 0;
    if (bits <= 8) {
        colours = ih.biClrUsed ? ih.biClrUsed : (uint64_t{1} << bits);
        if (colours > (uint64_t{1} << bits)) return false;
    }
    const uint64_t tableEnd = sizeof fh + uint64_t{ih.biSize} + colours * sizeof(RGBQUAD);
    const uint64_t height = ih.biHeight < 0 ? -int64_t{ih.biHeight} : int64_t{ih.biHeight};
    const uint64_t stride = ((uint64_t(ih.biWidth) * bits + 31) / 32) * 4;
    if (tableEnd > size || fh.bfOffBits < tableEnd || fh.bfOffBits > size) return false;
    if (stride * height > size - fh.bfOffBits) return false;
    out->header = file + sizeof fh;
    out->headerBytes = static_cast<size_t>(tableEnd - sizeof fh);
    out->pixels = file + fh.bfOffBits;
    out->width = ih.biWidth;
    out->height = static_cast<LONG>(height);
    return true;
}

BOOL PrintTestChart(HWND child) {
    const UiContext* context = GetUiContext(child);
    if (!context) return 0;
    DriverDevMode job = context->devMode;
    PrepareChartDevMode(&job);

    // The picture is checked before anything is printed: a damaged one prints nothing.
    WCHAR path[MAX_PATH] = {};
    BYTE* file = nullptr;
    DWORD fileSize = 0;
    ChartPicture picture{};
    bool havePicture = false;
    if (PathFromDriverStem(context->printer, nullptr, path, MAX_PATH, SUFFIX_TEST_CHART_BITMAP) &&
        ReadChartFile(path, &file, &fileSize)) {
        if (!ParseChartPicture(file, fileSize, &picture)) {
            GlobalFree(file);
            return 0;
        }
        havePicture = true;
    }

    BOOL result = 0;
    HDC dc = nullptr;
    if (auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(context->printer, 2))) {
        dc = CreateDCW(u"WINSPOOL", info->pPrinterName, info->pPortName, &job.dm);
        GlobalFree(info);
    }
    if (dc) {
        DOCINFOW doc{};
        doc.cbSize = sizeof doc;
        doc.lpszDocName = TEST_CHART_DOCUMENT;
        if (StartDocW(dc, &doc) > 0) {
            bool printed = false;
            if (StartPage(dc) > 0) {
                if (havePicture) DrawChart(dc, picture);
                printed = EndPage(dc) > 0;
            }
            result = EndDoc(dc) > 0 && printed;
        }
        DeleteDC(dc);
    }
    if (file) GlobalFree(file);
    return result;
}

}  // namespace ui
