// Track-bar settings of the image adjustment page: each binds a track bar, an edit and an
// up-down control to one signed 16-bit field of the private device mode (or to one element
// of a six-colour array), with its range from the model's range record or a fixed fallback.
#pragma once

#include "common/description.h"
#include "common/devmode.h"
#include "windows.h"

namespace ui {

// Which field of DevModePrivate a triple moves; the colour arrays are indexed by colour.
enum class TripleField { AdjustR, AdjustG, AdjustB, Dark, Light, Sharpness, Tone, Intensity, Saturation, Value, Hue };

struct ControlTriple {
    int trackBar;
    int edit;
    int upDown;
    TripleField field;
    int fallbackMin;
    int fallbackMax;
    int pageSize;
    int tickFrequency;
    FeatureId rangeRecord;
};

struct TripleRange {
    LONG min;
    LONG max;
};

// Colour balance and image quality (ends with an entry whose ids are all 0).
extern const ControlTriple kAdjustTriples[];
// Intensity, saturation, value and hue of one colour, in print-adjust pattern order.
extern const ControlTriple kColourTriples[];

#define COLOUR_COUNT 6
#define COLOUR_TRIPLE_COUNT 4

// The entry of `table` with this track bar, edit or up-down id, or none.
const ControlTriple* FindTriple(const ControlTriple* table, int id);
TripleRange ControlTripleRange(const PrinterDescription* model, const ControlTriple& entry);

// The field's element `index` (0 for the single fields); colour indexes outside 0..5 read 0
// and are not written.
SHORT TripleValue(const DevModePrivate& priv, TripleField field, int index);
void SetTripleValue(DevModePrivate* priv, TripleField field, int index, SHORT value);

void SetupControlTriple(HWND dialog, const PrinterDescription* model, const ControlTriple& entry);
void ShowControlTriple(HWND dialog, const DevModePrivate& priv, const ControlTriple& entry, int index);
void StoreControlTriple(HWND dialog, const PrinterDescription* model, DevModePrivate* priv,
                        const ControlTriple& entry, int index);
// Clamps the edit `editId` of a triple of `table` into its range (with `apply`), or only
// checks it; TRUE when the edit held a number (within the range when only checking).
BOOL ClampControlTripleEdit(HWND dialog, const PrinterDescription* model, int editId, const ControlTriple* table,
                            BOOL apply);
// Follows a move of a triple's track bar or up-down: the three controls show the clamped
// position. The entry moved, or none.
const ControlTriple* ScrollControlTriple(HWND dialog, const PrinterDescription* model, HWND scrollWindow,
                                         const ControlTriple* table, BOOL isUpDown);
// Gives a subclassed control its previous window procedure back.
void RestoreWindowProc(HWND dialog, int id);
// The triples' track bars and signed edits of `table` get their previous procedures back.
void RestoreTripleProcs(HWND dialog, const ControlTriple* table);

LRESULT CALLBACK TrackBarKeyProc(HWND trackBar, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ui
