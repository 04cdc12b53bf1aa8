// printhost caps: what a printer can do, as an application sees it through
// DeviceCapabilitiesW (answered by the printer's configuration library): its papers with
// their names and sizes, resolutions, bins, copies, orientation, duplex, collation, colour
// and the size of its device mode.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "printhost.h"
#include "windows.h"

namespace printhost {
namespace {

// Serves both as the subcommand's name and as the command word in its messages.
constexpr const char* kCapsName = "caps";

struct CapsOptions {
    std::string printer;
};

// The items of a capability whose items are `itemBytes` each; false (with the error) when
// the printer does not answer it.
bool Items(const std::u16string& printer, WORD capability, size_t itemBytes, std::vector<BYTE>& items, int& count,
           DWORD& error) {
    // The first call passes no buffer and so asks only for the item count. A negative answer means
    // the driver did not answer.
    count = DeviceCapabilitiesW(printer.c_str(), nullptr, capability, nullptr, nullptr);
    if (count < 0) {
        error = GetLastError();
        return false;
    }
    // The count bounds the buffer; a few spare items cost nothing should the answer grow.
    items.assign((static_cast<size_t>(count) + 1) * itemBytes, 0);
    // With no items the second call is skipped. The buffer still holds one zeroed spare item.
    if (count == 0) return true;
    const int again = DeviceCapabilitiesW(printer.c_str(), nullptr, capability, reinterpret_cast<LPWSTR>(items.data()),
                                          nullptr);
    if (again < 0) {
        error = GetLastError();
        return false;
    }
    // Keeps the smaller of the two counts, so reads never pass what either call reported; 10 then
    // 9 gives 9.
    count = std::min(count, again);
    return true;
}

// The table holds fixed slots of `chars` wide characters each: 64 for papers, 24 for bins. The
// name ends at the first null, or at the slot's end when it fills the slot.
std::string Name(const std::vector<BYTE>& items, int index, size_t chars) {
    auto* text = reinterpret_cast<const WCHAR*>(items.data()) + static_cast<size_t>(index) * chars;
    size_t length = 0;
    while (length < chars && text[length]) ++length;
    return platform::ToUtf8(std::u16string_view(text, length));
}

std::string NotAnswered(DWORD error) { return "not answered (error " + std::to_string(error) + ")"; }

// A number capability: its answer, or "not answered".
std::string Number(const std::u16string& printer, WORD capability) {
    const int answer = DeviceCapabilitiesW(printer.c_str(), nullptr, capability, nullptr, nullptr);
    // A negative answer becomes "not answered" with the error code; anything else is printed as
    // the number.
    return answer < 0 ? NotAnswered(GetLastError()) : std::to_string(answer);
}

std::string YesNo(const std::u16string& printer, WORD capability) {
    const int answer = DeviceCapabilitiesW(printer.c_str(), nullptr, capability, nullptr, nullptr);
    // Any nonzero answer reads "yes".
    return answer < 0 ? NotAnswered(GetLastError()) : answer ? "yes" : "no";
}

// Turns tenths of a millimetre into text with one decimal; 2100 gives "210.0" and 2975 gives
// "297.5".
std::string Millimetres(LONG tenths) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld.%ld", static_cast<long>(tenths / 10), static_cast<long>(tenths % 10));
    return text;
}

int Caps(Context& c, const CapsOptions& options) {
    std::string name = options.printer;
    // With no --printer the local printers are listed at level 4. Exactly one is taken; none is a
    // failure, and several is a usage error.
    if (name.empty()) {
        DWORD needed = 0, count = 0;
        // The first call only learns the buffer size. The buffer keeps at least one byte so it has
        // storage when needed is zero.
        EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed ? needed : 1);
        // A failed listing is treated as no printers.
        if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) count = 0;
        if (count == 0) {
            c.err << "printhost caps: the machine has no printer\n";
            return kFailed;
        }
        if (count > 1) return UsageError(c, kCapsName, "the machine has several printers; name one with --printer");
        name = platform::ToUtf8(reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data())->pPrinterName);
    }
    // The printer is opened only to check that it exists and can be used, then closed at once.
    // DeviceCapabilitiesW then works by name.
    HANDLE opened = OpenNamed(c, kCapsName, name, PRINTER_ACCESS_USE);
    if (!opened) return kFailed;
    ClosePrinter(opened);
    const std::u16string printer = platform::ToUtf16(name);

    std::vector<BYTE> ids, names, sizes;
    int paperCount = 0, nameCount = 0, sizeCount = 0;
    DWORD error = 0;
    // Paper ids are the one capability that must answer; without them the command stops.
    // ERROR_MOD_NOT_FOUND adds a hint that the configuration library is missing.
    if (!Items(printer, DC_PAPERS, sizeof(WORD), ids, paperCount, error)) {
        c.err << "printhost caps: the driver of \"" << name << "\" does not answer its capabilities (error " << error
              << (error == ERROR_MOD_NOT_FOUND ? ": its configuration library is missing" : "") << ")\n";
        return kFailed;
    }
    // Names and sizes are optional. A paper shows "(unnamed)", or no size, when its table failed
    // or is shorter than the id list.
    const bool haveNames = Items(printer, DC_PAPERNAMES, 64 * sizeof(WCHAR), names, nameCount, error);
    const bool haveSizes = Items(printer, DC_PAPERSIZE, sizeof(POINT), sizes, sizeCount, error);
    c.out << name << "\n  papers:\n";
    for (int i = 0; i < paperCount; ++i) {
        // Ids, names and sizes are matched purely by index i.
        const WORD id = reinterpret_cast<const WORD*>(ids.data())[i];
        c.out << "    " << (haveNames && i < nameCount ? Name(names, i, 64) : "(unnamed)");
        if (haveSizes && i < sizeCount) {
            const POINT size = reinterpret_cast<const POINT*>(sizes.data())[i];
            c.out << ": " << Millimetres(size.x) << " x " << Millimetres(size.y) << " mm";
        }
        c.out << " (id " << id << ")\n";
    }

    std::vector<BYTE> resolutions;
    int resolutionCount = 0;
    c.out << "  resolutions: ";
    if (Items(printer, DC_ENUMRESOLUTIONS, 2 * sizeof(LONG), resolutions, resolutionCount, error)) {
        // Each resolution item is two LONGs, x dpi then y dpi, so item i is dpi[2*i] by
        // dpi[2*i+1].
        auto* dpi = reinterpret_cast<const LONG*>(resolutions.data());
        for (int i = 0; i < resolutionCount; ++i)
            c.out << (i ? ", " : "") << dpi[2 * i] << " x " << dpi[2 * i + 1] << " dpi";
        c.out << "\n";
    } else {
        c.out << NotAnswered(error) << "\n";
    }

    std::vector<BYTE> bins, binNames;
    int binCount = 0, binNameCount = 0;
    c.out << "  bins: ";
    if (Items(printer, DC_BINS, sizeof(WORD), bins, binCount, error)) {
        // Bin names use 24-character slots and fall back to "(unnamed)" as paper names do.
        const bool named = Items(printer, DC_BINNAMES, 24 * sizeof(WCHAR), binNames, binNameCount, error);
        for (int i = 0; i < binCount; ++i) {
            c.out << (i ? ", " : "") << (named && i < binNameCount ? Name(binNames, i, 24) : "(unnamed)") << " (id "
                  << reinterpret_cast<const WORD*>(bins.data())[i] << ")";
        }
        // An empty bin list prints "none".
        c.out << (binCount == 0 ? "none\n" : "\n");
    } else {
        c.out << NotAnswered(error) << "\n";
    }

    // DC_ORIENTATION gives the degrees that portrait is turned to make landscape, with 0 meaning
    // no landscape; 90 prints "portrait turned 90 degrees".
    const int orientation = DeviceCapabilitiesW(printer.c_str(), nullptr, DC_ORIENTATION, nullptr, nullptr);
    c.out << "  copies: up to " << Number(printer, DC_COPIES) << "\n";
    c.out << "  landscape: "
          << (orientation < 0 ? NotAnswered(GetLastError())
                              : orientation == 0 ? "none" : "portrait turned " + std::to_string(orientation) + " degrees")
          << "\n";
    c.out << "  duplex: " << YesNo(printer, DC_DUPLEX) << "\n";
    c.out << "  collate: " << YesNo(printer, DC_COLLATE) << "\n";
    c.out << "  colour: " << YesNo(printer, DC_COLORDEVICE) << "\n";
    // DC_SIZE is the public device mode size and DC_EXTRA the driver's private bytes after it; the
    // line shows both.
    c.out << "  device mode: " << Number(printer, DC_SIZE) << " + " << Number(printer, DC_EXTRA) << " bytes\n";
    return kOk;
}

}  // namespace

void RegisterCapsCommand(CLI::App& app, Program& program) {
    auto* command = app.add_subcommand(kCapsName, "show what a printer can do, as applications see it");
    // Shared so the bound lambda keeps the parsed --printer alive after registration.
    auto options = std::make_shared<CapsOptions>();
    command->add_option("--printer", options->printer, "the printer (default: the default printer)")
        ->type_name("NAME");
    program.Bind(command, Needs::Machine, [options](Context& c) { return Caps(c, *options); });
}

}  // namespace printhost
