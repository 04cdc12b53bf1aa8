/*
 * Mirrors a simulated printer's state into the print spooler's per-printer data. FixedValues takes
 * the installer's starting values for a model, leaving out the live ones and PD_DEBUG.
 * LiveValueRecords encodes five live counters as little-endian records. PrinterDataKeeper holds
 * one printer handle from Open: WriteFixed fills in only missing values, the Read methods accept
 * only values of the exact size, and Write sends only live records that changed since its last
 * fully successful write. Every public method takes lock_, and Put and Get are helpers called
 * while it is held.
 */
#include "peer/printer_data.h"

#include "common/printer_access.h"
#include "installer/installer.h"
#include "platform/text.h"

namespace peer {
namespace {

// A value of `size` little-endian bytes: REG_DWORD for four, REG_BINARY for fewer.
StoredValue Record(const char16_t* name, uint32_t value, size_t size) {
    // Four bytes give REG_DWORD and one or two give REG_BINARY; for example, ribbon 500 at size 2
    // becomes bytes F4 01.
    StoredValue record{name, size == 4 ? DWORD(REG_DWORD) : DWORD(REG_BINARY), std::vector<uint8_t>(size)};
    // Bits beyond `size` bytes are dropped: a media value of 0x1234 at size 1 stores only 0x34.
    for (size_t i = 0; i < size; ++i) record.bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return record;
}

bool IsLive(const std::u16string& name) {
    // The records come from a default LiveValues only to compare names, so their values play no
    // part.
    for (const auto& record : LiveValueRecords({}))
        if (record.name == name) return true;
    return false;
}

}  // namespace

std::vector<StoredValue> FixedValues(const installer::Model& model) {
    // The values a new printer of the model starts with, as the installer writes them.
    std::vector<StoredValue> fixed;
    for (const auto& value : installer::InitialPrinterData(model)) {
        std::u16string name = platform::ToUtf16(value.name);
        // Write owns the live values, so they are not part of the fixed set.
        if (IsLive(name) || name == PD_DEBUG) continue;
        fixed.push_back({name, value.type, value.bytes});
    }
    return fixed;
}

std::vector<StoredValue> LiveValueRecords(const LiveValues& v) {
    return {
        Record(PD_PRINTER_STATUS, v.status, 4),
        Record(PD_MOUNTED_MEDIA_ID, v.media, 1),
        Record(PD_RIBBON_REMAIN, v.ribbon, 2),
        Record(PD_TOTAL_PRINT, v.totalPrint, 4),
        Record(PD_TOTAL_PRINT_HEAD, v.totalPrintHead, 4),
    };
}

PrinterDataKeeper::~PrinterDataKeeper() { Close(); }

bool PrinterDataKeeper::Open(const std::u16string& printer, std::string& error) {
    std::lock_guard<std::mutex> guard(lock_);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(printer.c_str(), &printer_, &defaults)) {
        error = "cannot open the printer for its data (error " + std::to_string(GetLastError()) + ")";
        printer_ = nullptr;
        return false;
    }
    // The cache belongs to the previous handle, so the first Write after reopening sends all five
    // records.
    written_.reset();
    return true;
}

void PrinterDataKeeper::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    if (printer_) ClosePrinter(printer_);
    printer_ = nullptr;
}

// Callers must hold lock_ and have an open printer_; only ERROR_SUCCESS counts as written.
bool PrinterDataKeeper::Put(const StoredValue& value) {
    return SetPrinterDataW(printer_, value.name.c_str(), value.type, value.bytes.data(),
                           static_cast<DWORD>(value.bytes.size())) == ERROR_SUCCESS;
}

std::optional<std::vector<uint8_t>> PrinterDataKeeper::Get(const char16_t* name, DWORD size) {
    DWORD type = 0, needed = 0;
    // The size query tells the stored size; only an exact one counts.
    if (GetPrinterDataW(printer_, name, &type, nullptr, 0, &needed) != ERROR_MORE_DATA) return std::nullopt;
    // A size of 0 accepts any stored length; otherwise a mismatch, such as a four-byte value read
    // by ReadWord, counts as absent.
    if (size != 0 && needed != size) return std::nullopt;
    std::vector<uint8_t> bytes(needed);
    if (GetPrinterDataW(printer_, name, &type, bytes.data(), needed, &needed) != ERROR_SUCCESS) return std::nullopt;
    return bytes;
}

bool PrinterDataKeeper::WriteFixed(const installer::Model& model, std::string& error) {
    std::lock_guard<std::mutex> guard(lock_);
    bool ok = true;
    for (const auto& value : FixedValues(model)) {
        // The device id has no fixed length, so a stored value of any size counts as present.
        const bool anySize = value.name == PD_DEVICE_ID;
        auto stored = Get(value.name.c_str(), anySize ? 0 : static_cast<DWORD>(value.bytes.size()));
        // A non-empty value of the expected size is kept; a missing or wrongly sized one is
        // written. Failures do not stop the loop, and their names are joined with commas into
        // `error`.
        if (stored && !stored->empty()) continue;
        if (!Put(value)) {
            ok = false;
            error += (error.empty() ? "" : ", ") + platform::ToUtf8(value.name);
        }
    }
    return ok;
}

std::optional<uint32_t> PrinterDataKeeper::ReadDword(const char16_t* name) {
    std::lock_guard<std::mutex> guard(lock_);
    auto bytes = Get(name, 4);
    if (!bytes) return std::nullopt;
    // Little-endian, so stored bytes 01 00 00 00 read as 1.
    return uint32_t((*bytes)[0]) | uint32_t((*bytes)[1]) << 8 | uint32_t((*bytes)[2]) << 16 | uint32_t((*bytes)[3]) << 24;
}

std::optional<uint16_t> PrinterDataKeeper::ReadWord(const char16_t* name) {
    std::lock_guard<std::mutex> guard(lock_);
    auto bytes = Get(name, 2);
    if (!bytes) return std::nullopt;
    return static_cast<uint16_t>((*bytes)[0] | (*bytes)[1] << 8);
}

std::optional<uint8_t> PrinterDataKeeper::ReadByte(const char16_t* name) {
    std::lock_guard<std::mutex> guard(lock_);
    auto bytes = Get(name, 1);
    if (!bytes) return std::nullopt;
    return (*bytes)[0];
}

bool PrinterDataKeeper::Write(const LiveValues& values, bool verify) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!printer_) return false;
    // Without verify, values equal to the last successful write cost no spooler calls.
    if (!verify && written_ && *written_ == values) return true;
    auto records = LiveValueRecords(values);
    std::optional<LiveValues> before = written_;
    auto previous = before ? LiveValueRecords(*before) : std::vector<StoredValue>{};
    bool ok = true;
    for (size_t i = 0; i < records.size(); ++i) {
        // A record is sent when it differs from the last written one; with verify, an unchanged
        // record is also read back and sent again if the stored bytes differ.
        bool same = before && previous[i].bytes == records[i].bytes;
        if (same && verify) {
            auto stored = Get(records[i].name.c_str(), static_cast<DWORD>(records[i].bytes.size()));
            same = stored && *stored == records[i].bytes;
        }
        // Put comes first so every record is still tried after an earlier failure.
        if (!same) ok = Put(records[i]) && ok;
    }
    // Only a write where every record succeeded updates the cache.
    if (ok) written_ = values;
    else written_.reset();  // everything again next time
    return ok;
}

}  // namespace peer
