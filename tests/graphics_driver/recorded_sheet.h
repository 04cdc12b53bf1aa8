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
    RECT boundingUnion = {};
    RECT drawing = {};
    BOOL landscape = FALSE;
    WORD angle = 0;
    std::vector<BYTE> lamination;
    LONG stride = 0;
    DWORD bandFlags = 0;
    RECT content = {};  // of the band
    std::vector<BYTE> pixels;  // R,G,B rows top-down for a composed sheet
};

using RecordedSheetsEntry = const std::vector<RecordedSheet>* (*)();
// Sets what the next CmndStartPage calls answer (1 records the sheet; 0 refuses it).
using StartPageAnswerEntry = void (*)(DWORD);
