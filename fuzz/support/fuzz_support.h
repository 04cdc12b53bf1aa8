// What the fuzz targets share: a private machine folder (never the user's), input bytes
// written as a file inside it, and the model's real description and default device mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/description.h"
#include "common/devmode.h"
#include "windows.h"

namespace fuzz {

// Makes this process's machine a fresh temporary folder (removed again at exit) the first
// time it is called; later calls do nothing. Every target calls it before touching files.
void UseTemporaryMachine();

// Writes `size` bytes as the file at `windowsPath` ("C:\..."), replacing what was there,
// and gives it a modification time of its own, so that no reader serves an earlier input
// from a cache. FALSE when the file cannot be written.
BOOL WriteMachineFile(LPCWSTR windowsPath, const uint8_t* data, size_t size);

// The model's description file as the build compiled it, loaded once; NULL when missing.
const PrinterDescription* ModelDescription();
// The default device mode built from that description (no printer, so no settings file).
const DriverDevMode& ModelDefaultDevMode();

// An exact-size heap copy of the input: reads past its end are seen by the sanitizers even
// where the fuzzing engine hands over a larger buffer.
class InputCopy {
public:
    InputCopy(const uint8_t* data, size_t size);
    ~InputCopy();
    InputCopy(const InputCopy&) = delete;
    InputCopy& operator=(const InputCopy&) = delete;
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* data_;
    size_t size_;
};

}  // namespace fuzz
