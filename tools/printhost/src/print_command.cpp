// printhost print: decodes every picture first, then prints them one page each, fitted to the
// printable page with their aspect kept and centred. Any failure once the document has
// started aborts it, so no half job reaches the printer.
#include "print_command.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "pictures/picture_io.h"
#include "platform/text.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace printhost {
namespace {

constexpr const char* kName = "print";
constexpr int kMaxCopies = 9999;

int UsageError(Context& c, const std::string& message) {
    c.err << "printhost print: " << message << "\n(see \"printhost print --help\")\n";
    return kUsage;
}

int Fail(Context& c, const std::string& message) {
    c.err << "printhost print: " << message << "\n";
    return kFailed;
}

bool ParseCopies(const std::string& text, int& copies) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 1 || value > kMaxCopies) return false;
    copies = value;
    return true;
}

// The standard paper-size numbers of the machine's built-in forms.
SHORT PaperNumberOf(const std::u16string& form) {
    static const struct {
        const char16_t* name;
        SHORT number;
    } kPapers[] = {{u"Letter", 1},        {u"Letter Small", 2},  {u"Tabloid", 3},       {u"Ledger", 4},
                   {u"Legal", 5},         {u"Statement", 6},     {u"Executive", 7},     {u"A3", 8},
                   {u"A4", 9},            {u"A4 Small", 10},     {u"A5", 11},           {u"B4 (JIS)", 12},
                   {u"B5 (JIS)", 13},     {u"10x14", 16},        {u"11x17", 17},        {u"Envelope #10", 20},
                   {u"Envelope DL", 27},  {u"Japanese Postcard", 43}};
    for (const auto& p : kPapers)
        if (form == p.name) return p.number;
    return 0;
}

char16_t Lower(char16_t ch) { return ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch - u'A' + u'a') : ch; }

bool SameName(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return Lower(x) == Lower(y);
           });
}

// The machine's form names as they are spelled there; false when they cannot be read.
bool FormNames(HANDLE printer, std::vector<std::u16string>& names) {
    DWORD needed = 0, count = 0;
    EnumFormsW(printer, 1, nullptr, 0, &needed, &count);
    if (needed == 0) return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumFormsW(printer, 1, buffer.data(), needed, &needed, &count)) return false;
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (forms[i].pName) names.emplace_back(forms[i].pName);
    return true;
}

// The printer's own device mode (level 2), when it is whole and holds the public fields.
std::vector<BYTE> PrinterDevmode(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W)) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    const auto* dm = info->pDevMode;
    if (!dm) return {};
    const BYTE* begin = reinterpret_cast<const BYTE*>(dm);
    const BYTE* limit = buffer.data() + buffer.size();
    if (begin < buffer.data() || begin + offsetof(DEVMODEW, dmFields) + sizeof(DWORD) > limit) return {};
    size_t size = dm->dmSize, extra = dm->dmDriverExtra;
    if (size < offsetof(DEVMODEW, dmFormName) + sizeof(DEVMODEW::dmFormName) || size > sizeof(DEVMODEW) ||
        begin + size + extra > limit)
        return {};
    return std::vector<BYTE>(begin, begin + size + extra);
}

void CopyName(WCHAR* target, size_t capacity, const std::u16string& name) {
    size_t n = std::min(name.size(), capacity - 1);
    std::memcpy(target, name.data(), n * sizeof(WCHAR));
    std::fill(target + n, target + capacity, u'\0');
}

// Where a picture of w x h lands on a page of pageW x pageH: as large as fits, aspect kept,
// centred.
RECT FitToPage(LONG w, LONG h, LONG pageW, LONG pageH) {
    int64_t dw = pageW, dh = pageH;
    if (int64_t{w} * pageH <= int64_t{pageW} * h)
        dw = (int64_t{w} * pageH + h / 2) / h;  // the height limits
    else
        dh = (int64_t{h} * pageW + w / 2) / w;  // the width limits
    dw = std::clamp<int64_t>(dw, 1, pageW);
    dh = std::clamp<int64_t>(dh, 1, pageH);
    LONG left = static_cast<LONG>((pageW - dw) / 2), top = static_cast<LONG>((pageH - dh) / 2);
    return RECT{left, top, left + static_cast<LONG>(dw), top + static_cast<LONG>(dh)};
}

struct DcCloser {
    void operator()(HDC dc) const { DeleteDC(dc); }
};

struct PrinterCloser {
    void operator()(void* printer) const { ClosePrinter(printer); }
};

// False when the job has been cancelled or removed in the spooler; `printer` may be null
// (nothing to ask), which counts as not cancelled.
bool JobStillWanted(HANDLE printer, DWORD job) {
    if (!printer) return true;
    DWORD needed = 0;
    GetJobW(printer, job, 1, nullptr, 0, &needed);
    if (needed < sizeof(JOB_INFO_1W)) return GetLastError() != ERROR_INVALID_PARAMETER;
    std::vector<BYTE> buffer(needed);
    if (!GetJobW(printer, job, 1, buffer.data(), needed, &needed))
        return GetLastError() != ERROR_INVALID_PARAMETER;
    const auto* info = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    return (info->Status & (JOB_STATUS_DELETING | JOB_STATUS_DELETED)) == 0;
}

std::string ErrorText(DWORD error) {
    if (error == ERROR_PRINT_CANCELLED) return "the job was cancelled";
    return "error " + std::to_string(error);
}

}  // namespace

bool MakeJobDevmode(HANDLE printer, const std::u16string& printerName, const PrintChoices& choices,
                    std::vector<BYTE>& devmode, std::string& error) {
    std::u16string form;
    if (!choices.paper.empty()) {
        std::vector<std::u16string> names;
        if (!FormNames(printer, names)) {
            error = "cannot read the machine's forms (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
        std::u16string wanted = platform::ToUtf16(choices.paper);
        for (const auto& name : names)
            if (SameName(name, wanted)) form = name;
        if (form.empty()) {
            error = "no paper named \"" + choices.paper + "\"; the forms are:";
            for (const auto& name : names) error += " \"" + platform::ToUtf8(name) + "\"";
            return false;
        }
        if (form.size() >= CCHFORMNAME) {
            error = "the paper name \"" + choices.paper + "\" is too long for a device mode";
            return false;
        }
    }
    devmode = PrinterDevmode(printer);
    if (devmode.empty()) {
        devmode.assign(sizeof(DEVMODEW), 0);
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
        CopyName(dm->dmDeviceName, CCHDEVICENAME, printerName);
        dm->dmSpecVersion = DM_SPECVERSION;
        dm->dmSize = sizeof(DEVMODEW);
        dm->dmDriverExtra = 0;
    }
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    if (choices.copies > 0) {
        dm->dmCopies = static_cast<SHORT>(choices.copies);
        dm->dmFields |= DM_COPIES;
    }
    if (!form.empty()) {
        CopyName(dm->dmFormName, CCHFORMNAME, form);
        dm->dmFields |= DM_FORMNAME;
        if (SHORT number = PaperNumberOf(form)) {
            dm->dmPaperSize = number;
            dm->dmFields |= DM_PAPERSIZE;
        } else {
            // A form of the machine's own: known by its name alone.
            dm->dmPaperSize = 0;
            dm->dmFields &= ~static_cast<DWORD>(DM_PAPERSIZE);
        }
    }
    if (choices.orientation) {
        dm->dmOrientation = choices.orientation;
        dm->dmFields |= DM_ORIENTATION;
    }
    return true;
}

int Print(Context& c, const std::vector<std::string>& args, const PrintHooks& hooks) {
    std::string printerName;
    PrintChoices choices;
    std::vector<fs::path> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool takesValue = arg == "--printer" || arg == "--copies" || arg == "--paper" || arg == "--orientation";
        if (takesValue) {
            if (i + 1 >= args.size() || args[i + 1].empty()) return UsageError(c, arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "--printer") {
                printerName = value;
            } else if (arg == "--copies") {
                if (!ParseCopies(value, choices.copies))
                    return UsageError(c, "--copies takes a whole number from 1 to " + std::to_string(kMaxCopies) +
                                             ", not \"" + value + "\"");
            } else if (arg == "--paper") {
                choices.paper = value;
            } else if (value == "portrait") {
                choices.orientation = DMORIENT_PORTRAIT;
            } else if (value == "landscape") {
                choices.orientation = DMORIENT_LANDSCAPE;
            } else {
                return UsageError(c, "--orientation is portrait or landscape, not \"" + value + "\"");
            }
        } else if (arg == "--") {
            files.insert(files.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (arg.rfind("--", 0) == 0) {
            return UsageError(c, "unknown option " + arg);
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) return UsageError(c, "name at least one picture to print");

    // Without --printer, the machine's only printer.
    if (printerName.empty()) {
        DWORD needed = 0, count = 0;
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed ? needed : 1);
        if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count))
            count = 0;
        if (count == 0) return Fail(c, "the machine has no printer");
        if (count > 1) return UsageError(c, "the machine has several printers; name one with --printer");
        printerName = platform::ToUtf8(reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data())->pPrinterName);
    }
    std::u16string printer16 = platform::ToUtf16(printerName);

    // Every picture is decoded before the job starts, so a bad one never leaves a half job.
    std::vector<pictures::Picture> decoded(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        std::string error;
        if (!pictures::ReadPicture(files[i], decoded[i], error)) return Fail(c, error);
    }

    // This handle builds the device mode and, during the job, watches for a cancel.
    std::vector<BYTE> devmode;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE raw = nullptr;
    if (!OpenPrinterW(printer16.c_str(), &raw, &defaults) || !raw) {
        DWORD error = GetLastError();
        if (error == ERROR_INVALID_PRINTER_NAME) return Fail(c, "no printer named \"" + printerName + "\"");
        return Fail(c, "cannot open the printer \"" + printerName + "\" (" + ErrorText(error) + ")");
    }
    std::unique_ptr<void, PrinterCloser> watch(raw);
    {
        std::string error;
        if (!MakeJobDevmode(raw, printer16, choices, devmode, error)) return Fail(c, error);
    }

    std::unique_ptr<std::remove_pointer_t<HDC>, DcCloser> dc(
        CreateDCW(u"WINSPOOL", printer16.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(devmode.data())));
    if (!dc) {
        DWORD error = GetLastError();
        if (error == ERROR_INVALID_PRINTER_NAME) return Fail(c, "no printer named \"" + printerName + "\"");
        return Fail(c, "cannot open a device context on \"" + printerName + "\" (" + ErrorText(error) + ")");
    }
    LONG pageW = GetDeviceCaps(dc.get(), HORZRES), pageH = GetDeviceCaps(dc.get(), VERTRES);
    if (pageW <= 0 || pageH <= 0) return Fail(c, "the printer \"" + printerName + "\" reports no printable page");

    std::u16string docName = platform::ToUtf16(files.front().filename().string());
    DOCINFOW doc{sizeof(DOCINFOW), docName.c_str(), nullptr, nullptr, 0};
    INT job = StartDocW(dc.get(), &doc);
    if (job <= 0)
        return Fail(c, "the printer \"" + printerName + "\" refused the document (" + ErrorText(GetLastError()) + ")");

    // From here on every failure aborts the document before the device context goes.
    auto abandon = [&](const std::string& message) {
        DWORD error = GetLastError();
        AbortDoc(dc.get());
        return Fail(c, message + " (" + ErrorText(error) + "); nothing was printed");
    };
    SetStretchBltMode(dc.get(), HALFTONE);
    const int pages = static_cast<int>(decoded.size());
    for (int page = 1; page <= pages; ++page) {
        const pictures::Picture& picture = decoded[static_cast<size_t>(page - 1)];
        std::string label = "page " + std::to_string(page) + "/" + std::to_string(pages) + ": " +
                            files[static_cast<size_t>(page - 1)].filename().string();
        if (StartPage(dc.get()) <= 0) return abandon(label + ": the page could not start");
        LONG w = static_cast<LONG>(picture.width()), h = static_cast<LONG>(picture.height());
        RECT place = FitToPage(w, h, pageW, pageH);
        INT lines = StretchDIBits(dc.get(), place.left, place.top, place.right - place.left, place.bottom - place.top,
                                  0, 0, w, h, picture.bits.data(), reinterpret_cast<const BITMAPINFO*>(&picture.header),
                                  DIB_RGB_COLORS, SRCCOPY);
        if (lines <= 0) return abandon(label + ": the picture could not be drawn");
        if (EndPage(dc.get()) <= 0) return abandon(label + ": the page could not be sent");
        // A job cancelled in the spooler stops here rather than drawing the pages left.
        if (!JobStillWanted(watch.get(), static_cast<DWORD>(job))) {
            SetLastError(ERROR_PRINT_CANCELLED);
            return abandon(label);
        }
        c.out << label << " ... sent" << std::endl;
        if (hooks.pageSent) hooks.pageSent(static_cast<DWORD>(job), page);
    }
    if (EndDoc(dc.get()) <= 0) return abandon("the document could not be finished");
    c.out << "printed " << pages << (pages == 1 ? " page" : " pages") << " on \"" << printerName << "\" (job " << job
          << ")\n";
    return kOk;
}

}  // namespace printhost
