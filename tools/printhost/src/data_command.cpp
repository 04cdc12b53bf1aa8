// printhost data: a printer's data values, read and written through the spooler.
#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/store.h"
#include "platform/text.h"
#include "printhost.h"
#include "windows.h"

namespace printhost {
namespace {

// Filled by CLI11 for get, list and set. value and the four form strings compete in
// ValueArguments.
struct DataChoices {
    std::string printer, name, value;
    std::string binary, text, byte, word;
};

int DataGet(Context& c, HANDLE h, const std::string& name) {
    std::u16string wide = platform::ToUtf16(name);
    DWORD type = 0, needed = 0;
    // Size query first. ERROR_FILE_NOT_FOUND means no such value. ERROR_MORE_DATA or success leads
    // to a second read into exactly `needed` bytes.
    DWORD result = GetPrinterDataW(h, wide.c_str(), &type, nullptr, 0, &needed);
    if (result == ERROR_FILE_NOT_FOUND) {
        c.err << "printhost data: the printer has no value \"" << name << "\"\n";
        return kFailed;
    }
    std::vector<BYTE> bytes(needed);
    if (result == ERROR_MORE_DATA || result == ERROR_SUCCESS)
        result = GetPrinterDataW(h, wide.c_str(), &type, bytes.data(), needed, &needed);
    if (result != ERROR_SUCCESS) {
        c.err << "printhost data: cannot read \"" << name << "\" (error " << result << ")\n";
        return kFailed;
    }
    c.out << name << " = " << FormatValue(type, bytes) << "\n";
    return kOk;
}

int DataList(Context& c, const std::string& printer) {
    std::vector<platform::store::Row> rows;
    platform::store::Read([&](platform::store::Session& s) {
        // Values come from the machine store: the rows under 'PrinterDriverData' for the printer's
        // name, sorted ignoring case, as name, type and blob.
        rows = s.Query("SELECT d.name, d.type, d.data FROM printer_data d JOIN printers p ON p.id = d.printer_id "
                       "WHERE p.name = ? AND d.key = 'PrinterDriverData' ORDER BY d.name COLLATE NOCASE",
                       {printer});
    });
    for (const auto& r : rows) {
        c.out << platform::store::AsText(r[0]) << " = "
              << FormatValue(static_cast<uint32_t>(platform::store::AsInt(r[1])), platform::store::AsBlob(r[2])) << "\n";
    }
    if (rows.empty()) c.out << "No values.\n";
    return kOk;
}

// The value the command line gives, in the form ParseValue reads.
// False when it gives more than one.
bool ValueArguments(const DataChoices& d, bool stringGiven, std::vector<std::string>& args) {
    // --string counts as given by stringGiven rather than by emptiness, so --string "" still
    // writes an empty text. The other forms count only when non-empty.
    const struct {
        const char* flag;
        const std::string* value;
        bool given;
    } forms[] = {{"--binary", &d.binary, !d.binary.empty()},
                 {"--string", &d.text, stringGiven},
                 {"--byte", &d.byte, !d.byte.empty()},
                 {"--word", &d.word, !d.word.empty()}};
    for (const auto& [flag, value, given] : forms) {
        if (!given) continue;
        // A second form, or a positional VALUE alongside a form, returns false; for example
        // "--byte 7 --word 9".
        if (!args.empty()) return false;
        // A form becomes two words, for example {"--byte","7"}; a bare VALUE becomes the single
        // word {"0x10"}.
        args = {flag, *value};
    }
    if (!d.value.empty()) {
        if (!args.empty()) return false;
        args = {d.value};
    }
    // With no value at all, args stays empty and ParseValue decides.
    return true;
}

int DataSet(Context& c, const DataChoices& d, bool stringGiven) {
    std::vector<std::string> args;
    // All argument checks come before the printer is opened.
    if (!ValueArguments(d, stringGiven, args)) return UsageError(c, "data set", "give one value");
    ParsedValue value;
    std::string error;
    if (!ParseValue(args, value, error)) return UsageError(c, "data set", error);
    if (d.name.empty()) return UsageError(c, "data set", "the value name is empty");
    HANDLE h = OpenNamed(c, "data", d.printer, PRINTER_ALL_ACCESS);
    if (!h) return kFailed;
    std::u16string name = platform::ToUtf16(d.name);
    DWORD result = SetPrinterDataW(h, name.c_str(), value.type, value.bytes.data(), static_cast<DWORD>(value.bytes.size()));
    // Closed before the result is checked, so every path after opening releases the handle.
    ClosePrinter(h);
    if (result != ERROR_SUCCESS) {
        c.err << "printhost data: cannot set \"" << d.name << "\" (error " << result << ")\n";
        return kFailed;
    }
    c.out << d.name << " = " << FormatValue(value.type, value.bytes) << "\n";
    return kOk;
}

}  // namespace

void RegisterDataCommand(CLI::App& app, Program& program) {
    auto* data = app.add_subcommand("data", "read or write a printer's data values");
    // A bare "data" is rejected by CLI11, since exactly one subcommand is required.
    data->require_subcommand(1);
    // One DataChoices is shared by all three subcommands and kept alive by their lambdas.
    auto d = std::make_shared<DataChoices>();

    auto* get = data->add_subcommand("get", "print one value");
    get->add_option("PRINTER", d->printer, "the printer")
        ->type_name("")
        ->required();
    get->add_option("NAME", d->name, "the value's name")
        ->type_name("")
        ->required();
    program.Bind(get, Needs::Machine, [d](Context& c) {
        // get needs only use access; the handle is closed after DataGet whatever its result.
        HANDLE h = OpenNamed(c, "data", d->printer, PRINTER_ACCESS_USE);
        if (!h) return kFailed;
        int code = DataGet(c, h, d->name);
        ClosePrinter(h);
        return code;
    });

    auto* list = data->add_subcommand("list", "print every value");
    list->add_option("PRINTER", d->printer, "the printer (default: the default printer)")
        ->type_name("");
    program.Bind(list, Needs::Machine, [d](Context& c) {
        int code = kFailed;
        // An empty PRINTER is resolved by ChoosePrinter. An empty answer ends the command with the
        // code that ChoosePrinter set.
        const std::string printer = ChoosePrinter(c, "data list", d->printer, code);
        if (printer.empty()) return code;
        // Opened only to confirm the printer exists, then closed; DataList reads the store.
        HANDLE h = OpenNamed(c, "data", printer, PRINTER_ACCESS_USE);
        if (!h) return kFailed;
        ClosePrinter(h);
        return DataList(c, printer);
    });

    auto* set = data->add_subcommand("set", "write a value");
    set->add_option("PRINTER", d->printer, "the printer")
        ->type_name("")
        ->required();
    set->add_option("NAME", d->name, "the value's name")
        ->type_name("")
        ->required();
    set->add_option("VALUE", d->value, "a DWORD, decimal or 0x hex")
        ->type_name("");
    set->add_option("--binary", d->binary, "bytes, e.g. 0700")->type_name("HEX");
    // The option is kept so the action can ask count(), which tells an empty --string apart from
    // an absent one.
    auto* text = set->add_option("--string", d->text, "a REG_SZ text")->type_name("VALUE");
    set->add_option("--byte", d->byte, "one byte (0..255)")->type_name("N");
    set->add_option("--word", d->word, "a 16-bit value (0..65535)")->type_name("N");
    program.Bind(set, Needs::Machine, [d, text](Context& c) { return DataSet(c, *d, text->count() > 0); });
}

}  // namespace printhost
