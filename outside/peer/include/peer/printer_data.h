// The printer data values the printer keeps, each written with exactly the size its readers
// ask for: "IS USB PORT", "PRINTER STATUS", "DEVICE ID", "MOUNTED MEDIA ID", "RIBBON REMAIN",
// "FIRMWARE VERSION", "TOTAL PRINT", "TOTAL PRINT HEAD" and the six "PRT SETTING" values.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "windows.h"

namespace peer {

// The values that change while the printer runs.
struct LiveValues {
    uint32_t status = 0;
    uint8_t media = 255;
    uint16_t ribbon = 0;
    uint32_t totalPrint = 0;
    uint32_t totalPrintHead = 0;
    bool operator==(const LiveValues&) const = default;
};

// One stored value as the keeper writes it.
struct StoredValue {
    std::u16string name;
    DWORD type = 0;
    std::vector<uint8_t> bytes;
};

// The values that stay as they are while the printer runs ("IS USB PORT", "DEVICE ID",
// "FIRMWARE VERSION", the "PRT SETTING" values), as a new printer of the model has them.
std::vector<StoredValue> FixedValues(const installer::Model& model);
std::vector<StoredValue> LiveValueRecords(const LiveValues& values);

class PrinterDataKeeper {
public:
    ~PrinterDataKeeper();

    // Opens the printer for writing its data. False with a message.
    bool Open(const std::u16string& printer, std::string& error);
    void Close();

    // Writes the fixed values. A value already stored with its exact size (and, for the
    // device id, any text) is kept; a missing one or one of the wrong size is written anew.
    // False (with the names that failed) when the store refused a write.
    bool WriteFixed(const installer::Model& model, std::string& error);

    // What the printer kept from its last run: counters, ribbon and mounted media. A value
    // that is missing or of the wrong size is left out.
    std::optional<uint32_t> ReadDword(const char16_t* name);
    std::optional<uint16_t> ReadWord(const char16_t* name);
    std::optional<uint8_t> ReadByte(const char16_t* name);

    // Writes the values that differ from what this keeper last wrote; with `verify` also
    // those whose stored bytes differ (removed or changed by someone else). False when a
    // write failed (the store busy or gone); those values are tried again on the next call.
    bool Write(const LiveValues& values, bool verify = false);

private:
    bool Put(const StoredValue& value);
    std::optional<std::vector<uint8_t>> Get(const char16_t* name, DWORD size);

    std::mutex lock_;
    HANDLE printer_ = nullptr;
    std::optional<LiveValues> written_;
};

}  // namespace peer
