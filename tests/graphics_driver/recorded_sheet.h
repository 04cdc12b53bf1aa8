// One sheet as the recording command library saw it.
#pragma once

#include <vector>

#include "windows.h"

struct RecordedSheet {
    WORD cutAct = 0, cutDiv = 0;
    DWORD flags = 0;  // DMPF_* of the sheet's device mode
    LONG width = 0, height = 0;
    LONG count = 0;
    RECT bounding[64] = {};
    std::vector<BYTE> lamination;
    LONG stride = 0;
    DWORD bandFlags = 0;
    std::vector<BYTE> pixels;  // R,G,B rows top-down for a composed sheet
};

using RecordedSheetsEntry = const std::vector<RecordedSheet>* (*)();
