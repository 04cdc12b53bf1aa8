// The printer's own words: the strings of the resource library installed beside its driver,
// the ones the printer information shows for a status code and for the mounted medium.
#pragma once

#include <cstdint>
#include <string>

#include "peer/identity.h"
#include "windows.h"

namespace peer {

class PrinterTexts {
public:
    PrinterTexts() = default;
    ~PrinterTexts();
    PrinterTexts(const PrinterTexts&) = delete;
    PrinterTexts& operator=(const PrinterTexts&) = delete;

    // Loads the resource library of the printer's driver; false when it cannot be loaded
    // (the texts below then fall back to plain names).
    bool Load(const std::u16string& printer);

    // The string of an id; empty when there is none.
    std::string Text(uint32_t id) const;
    // The name of a status code ("Ready", "Paper jam"); "status N" when it has no string.
    std::string StatusWords(uint32_t status) const;
    // The name of a mounted medium: its paper's media name ("4x6 media"), the no-media text
    // for 255, "unknown media (id N)" for an id no paper of the model has.
    std::string MediaName(const PrinterIdentity& identity, uint8_t media) const;

private:
    HMODULE module_ = nullptr;
};

}  // namespace peer
