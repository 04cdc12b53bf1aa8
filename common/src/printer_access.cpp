/*
 * Builds file paths and fills paper and form data for a printer from what the Windows spooler
 * reports. QueryIntoBuffer is the size-then-fetch step behind every spooler query here, and it
 * returns a GlobalAlloc block that the caller must free with GlobalFree. DriverPath takes the
 * driver's file path, which the path builders then cut down to its stem or its folder. PutBounded
 * is the last step for every path, so no output ever holds MAX_PATH characters or more.
 * FindTablePaper matches a device mode against the model's paper table, a list that ends at the
 * first null entry or at PAPER_TABLE_MAX entries.
 */
#include "common/printer_access.h"

#include <string>
#include <string_view>

#include "file_io.h"
#include "platform/text.h"

namespace {

// Calls a spooler query twice: first for the size (which must fail with
// ERROR_INSUFFICIENT_BUFFER), then into a GlobalAlloc block of that size.
template <class Query>
void* QueryIntoBuffer(Query query) {
    DWORD needed = 0;
    // A needed size of zero is taken as failure too, so the caller never gets a zero-byte block.
    if (query(nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return nullptr;
    void* buffer = GlobalAlloc(GPTR, needed);
    if (!buffer) return nullptr;
    DWORD again = 0;
    // The second call gets exactly the reported size. If the data grows between the two calls,
    // this call fails and the block is freed.
    if (!query(static_cast<LPBYTE>(buffer), needed, &again)) {
        GlobalFree(buffer);
        return nullptr;
    }
    return buffer;
}

// The printer's driver path, through its handle or (without one) by opening it by name.
bool DriverPath(HANDLE printer, LPCWSTR printerName, std::u16string& path) {
    HANDLE opened = nullptr;
    if (!printer) {
        if (!printerName || !OpenPrinterW(printerName, &opened, nullptr)) return false;
        printer = opened;
    }
    auto* info = static_cast<DRIVER_INFO_2W*>(GetPrinterDriverBuffer(printer, 2));
    // The driver buffer is freed before the path is checked, so path keeps its own copy of the
    // text.
    if (info && info->pDriverPath) path = platform::WideView(info->pDriverPath);
    if (info) GlobalFree(info);
    // The printer is closed only when it was opened here. A handle passed in by the caller stays
    // open.
    if (opened) ClosePrinter(opened);
    return info && !path.empty();
}

bool PutBounded(const std::u16string& text, LPWSTR out, DWORD outChars) {
    // A zero or oversized outChars falls back to MAX_PATH. For example, outChars 0 gives a
    // capacity of 260, so text of 259 characters fits and text of 260 fails.
    size_t capacity = (outChars == 0 || outChars > MAX_PATH) ? MAX_PATH : outChars;
    if (!out || text.size() >= capacity) return false;
    text.copy(out, text.size());
    out[text.size()] = 0;
    return true;
}

const char16_t* WatermarkSizeName(WORD paperId) {
    // Only the listed ids have their own names, and any other id gives the same generic name. For
    // example, id 9 with extension ".bmp" gives "watermark_A4.bmp".
    switch (paperId) {
        case 1: return u"85x11";
        case 9: return u"A4";
        case 512: return u"8x10";
        case 513: return u"8x12";
        case 520: return u"8x10+";
        case 521: return u"4x8";
        case 522: return u"6x8";
        case 523: return u"5x7";
        default: return u"XxY";
    }
}

std::u16string WatermarkName(WORD paperId, LPCWSTR extension) {
    return u"watermark_" + std::u16string(WatermarkSizeName(paperId)) + std::u16string(platform::WideView(extension));
}

bool SameName(const WCHAR* a, const WCHAR* b) { return platform::WideView(a) == platform::WideView(b); }

// The paper of the table (at most 32 entries) that the device mode names, by id when
// DM_PAPERSIZE is set, else by form name when DM_FORMNAME is set.
const PaperOption* FindTablePaper(const PaperOption* const* papers, const DEVMODEW* devmode) {
    if (!papers || !devmode) return nullptr;
    // The paper id wins whenever DM_PAPERSIZE is set, even if DM_FORMNAME is set as well.
    bool byId = devmode->dmFields & DM_PAPERSIZE;
    bool byName = !byId && (devmode->dmFields & DM_FORMNAME);
    if (!byId && !byName) return nullptr;
    WCHAR formName[CCHFORMNAME];
    // The form name is copied into a buffer that is always terminated, because dmFormName may fill
    // all CCHFORMNAME characters with no terminator.
    CopyWideBounded(formName, devmode->dmFormName, CCHFORMNAME);
    for (int i = 0; i < PAPER_TABLE_MAX && papers[i]; ++i) {
        const PaperOption* paper = papers[i];
        if (byId ? paper->paperId == static_cast<WORD>(devmode->dmPaperSize)
                 : SameName(OptionName(reinterpret_cast<const OptionNode*>(paper)), formName))
            return paper;
    }
    return nullptr;
}

}  // namespace

void CopyWideBounded(LPWSTR destination, LPCWSTR source, size_t count) {
    // At most count-1 characters are copied, and the rest of the buffer is zeroed. For example,
    // count 4 with "ABCDE" gives "ABC\0", and a null source gives all zeros.
    if (!destination || count == 0) return;
    size_t i = 0;
    if (source)
        for (; i + 1 < count && source[i]; ++i) destination[i] = source[i];
    for (; i < count; ++i) destination[i] = 0;
}

void* GetPrinterBuffer(HANDLE printer, DWORD level) {
    if (!printer) return nullptr;
    return QueryIntoBuffer([&](LPBYTE b, DWORD n, LPDWORD needed) { return GetPrinterW(printer, level, b, n, needed); });
}

void* GetPrinterDriverBuffer(HANDLE printer, DWORD level) {
    if (!printer) return nullptr;
    return QueryIntoBuffer(
        [&](LPBYTE b, DWORD n, LPDWORD needed) { return GetPrinterDriverW(printer, nullptr, level, b, n, needed); });
}

FORM_INFO_1W* EnumFormsBuffer(HANDLE printer, DWORD* count) {
    if (!printer || !count) return nullptr;
    DWORD returned = 0;
    void* buffer = QueryIntoBuffer(
        [&](LPBYTE b, DWORD n, LPDWORD needed) { return EnumFormsW(printer, 1, b, n, needed, &returned); });
    *count = buffer ? returned : 0;
    return static_cast<FORM_INFO_1W*>(buffer);
}

BOOL PathFromDriverStem(HANDLE printer, LPCWSTR printerName, LPWSTR out, DWORD outChars, LPCWSTR suffix) {
    std::u16string path;
    if (!DriverPath(printer, printerName, path)) return FALSE;
    // The text is cut at the last dot in the whole path. For example, "C:\d\drv.dll" with suffix
    // "_t.bmp" gives "C:\d\drv_t.bmp".
    size_t dot = path.rfind(u'.');
    if (dot != std::u16string::npos) path.resize(dot);
    path += platform::WideView(suffix);
    return PutBounded(path, out, outChars);
}

BOOL ThumbnailFilePath(HANDLE printer, LPWSTR out) {
    if (!printer) return FALSE;
    return PathFromDriverStem(printer, nullptr, out, MAX_PATH, SUFFIX_THUMBNAIL);
}

BOOL PathInDriverDirectory(HANDLE printer, LPCWSTR printerName, LPWSTR out, DWORD outChars, LPCWSTR fileName) {
    std::u16string path;
    if (!DriverPath(printer, printerName, path)) return FALSE;
    size_t slash = path.rfind(u'\\');
    // The path keeps everything up to and including the last backslash. Without a backslash only
    // fileName is left.
    path.resize(slash == std::u16string::npos ? 0 : slash + 1);
    path += platform::WideView(fileName);
    return PutBounded(path, out, outChars);
}

BOOL ReadPrinterData(HANDLE printer, LPCWSTR valueName, void* buffer, DWORD size) {
    if (!printer) return FALSE;
    DWORD type = 0, needed = 0;
    // The type and the needed size are thrown away. Any result other than ERROR_SUCCESS, including
    // a buffer that is too small, gives FALSE.
    return GetPrinterDataW(printer, valueName, &type, static_cast<LPBYTE>(buffer), size, &needed) == ERROR_SUCCESS;
}

BOOL WatermarkFileName(WORD paperId, LPCWSTR extension, LPWSTR out) {
    return PutBounded(WatermarkName(paperId, extension), out, MAX_PATH);
}

BOOL WatermarkFilePath(WORD paperId, LPCWSTR folder, LPCWSTR extension, LPWSTR out) {
    std::u16string path(platform::WideView(folder));
    // A backslash is added when the folder is empty or does not end in one. An empty folder with
    // id 9 and ".png" therefore gives "\watermark_A4.png".
    if (path.empty() || path.back() != u'\\') path += u'\\';
    path += WatermarkName(paperId, extension);
    return PutBounded(path, out, MAX_PATH);
}

BOOL IsValidLutFile(LPCWSTR path) {
    std::vector<BYTE> head;
    uint64_t size = 0;
    // Only the first 16 bytes are read, but size is the length of the whole file.
    if (!common_io::ReadFilePrefix(path, 16, head, size) || size < 12 || head.size() < 12) return FALSE;
    if (head[0] != 'C' || head[1] != 'L' || head[2] != 'U' || head[3] != 'T') return FALSE;
    // Bytes 8 to 11 hold a big-endian length, and the file must be exactly that length plus the 12
    // header bytes. For example, 00 00 01 00 gives 256, so the file must be 268 bytes.
    uint64_t n = (uint64_t{head[8]} << 24) | (uint64_t{head[9]} << 16) | (uint64_t{head[10]} << 8) | head[11];
    return size == n + 12;
}

int FormInfoFromDevMode(void*, const PaperOption* const* papers, DEVMODEW* devmode, FormRecord* form) {
    // pName is pointed at the record's own name buffer even when no form is found.
    if (form) form->info.pName = form->name;
    if (!devmode) return FORM_NOT_FOUND;
    // A user-defined size that carries a positive length and width is reported as not found, and
    // the device mode is left as it is.
    if (devmode->dmPaperSize == DMPAPER_USER && devmode->dmPaperLength >= 1 && devmode->dmPaperWidth > 0)
        return FORM_NOT_FOUND;
    const PaperOption* paper = FindTablePaper(papers, devmode);
    if (!paper) return FORM_NOT_FOUND;
    const WCHAR* name = OptionName(reinterpret_cast<const OptionNode*>(paper));
    if (form) {
        // Table sizes are scaled by 100. For example, a width of 2100 gives cx 210000, and the
        // imageable area is the whole sheet.
        form->info.Size.cx = paper->width * 100;
        form->info.Size.cy = paper->height * 100;
        form->info.ImageableArea = RECT{0, 0, paper->width * 100, paper->height * 100};
        CopyWideBounded(form->name, name, 32);
    }
    // On a match the device mode is rewritten to the table's size, id and name. Only DM_FORMNAME
    // is added to dmFields.
    devmode->dmPaperWidth = static_cast<SHORT>(paper->width);
    devmode->dmPaperLength = static_cast<SHORT>(paper->height);
    devmode->dmPaperSize = static_cast<SHORT>(paper->paperId);
    CopyWideBounded(devmode->dmFormName, name, CCHFORMNAME);
    devmode->dmFields |= DM_FORMNAME;
    return FORM_FOUND;
}

BOOL IsDevModePaperListed(const PaperOption* const* papers, const DEVMODEW* devmode) {
    return FindTablePaper(papers, devmode) != nullptr;
}

BOOL FillPaperAreaFromForm(const PaperOption* const* papers, LPCWSTR formName, LONG dpi, PaperArea* area) {
    if (!papers || !formName || !area) return FALSE;
    for (int i = 0; i < PAPER_TABLE_MAX && papers[i]; ++i) {
        const PaperOption* paper = papers[i];
        if (!SameName(OptionName(reinterpret_cast<const OptionNode*>(paper)), formName)) continue;
        area->size = SIZE{paper->width, paper->height};
        // The margins are taken in the order left, top, right, bottom. For example, width 1000,
        // height 1500 and margins {10,20,30,40} give RECT{10,20,970,1460}. dpi is stored without
        // being applied.
        area->printable = RECT{paper->margins[0], paper->margins[1], paper->width - paper->margins[2],
                               paper->height - paper->margins[3]};
        area->dpi = dpi;
        return TRUE;
    }
    return FALSE;
}
