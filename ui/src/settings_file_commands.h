// Saving the main page's settings to a user settings file (*.KTF) and loading them back,
// through the common file dialogs: the dialogs' record and hooks, the writer of the file
// (its keys in their order), and what a load does to the open pages.
#pragma once

#include <cstddef>

#include "page_mechanics.h"
#include "ui_context.h"
#include "windows.h"

namespace ui {

// Strings of the resource library.
#define IDS_SETTINGS_SAVE_TITLE 1108
#define IDS_SETTINGS_OPEN_TITLE 1109
#define IDS_SETTINGS_FILE_TYPE 1110
#define IDS_SETTINGS_NOT_LOADED 1173  // one "%s": the path
#define IDS_SETTINGS_CANNOT_SAVE 1174  // one "%s": the path

#define SETTINGS_FILE_CHARS 261      // the dialogs' file buffer (MAX_PATH + 1)
#define SETTINGS_MESSAGE_CHARS 100   // a message text or caption of the resource library
#define SETTINGS_FILTER_CHARS 300    // the file type's name (260) and its pattern parts

// The save dialog, then the file written from the working device mode and the page's
// controls. TRUE when the dialog was cancelled or the file written; FALSE when the chosen
// file cannot be opened for writing (then nothing is written).
BOOL SaveSettingsFile(HWND page);
// The second half of the save, after the dialog: the file at `path` opened for writing
// (FALSE, and nothing written or changed, when it cannot be), then the keys written from
// the main page's controls and the working device mode. TRUE when the keys were written.
BOOL WriteSettingsFileOfPage(HWND page, LPCWSTR path);
// The open dialog, then the chosen file read over the working device mode and every open
// page refreshed. A file that is no settings file of this format changes nothing and is
// reported to the user. TRUE.
BOOL LoadSettingsFile(HWND page);

UINT_PTR CALLBACK SettingsSaveHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);
UINT_PTR CALLBACK SettingsOpenHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam);

// Writes the settings keys of `devMode` into the file at `path` in their order (the
// adv_* keys only when adv_wr_advsettings is 1). The split-screen key is `splitIndex`.
void WriteSettingsValues(LPCWSTR path, const DriverDevMode* devMode, const PrinterDescription* model, int splitIndex);

// The index of the first split-screen option that matches the device mode's count and
// gap, 0 when none does.
int SplitOptionIndex(const PrinterDescription* model, const DevModePrivate* priv);

// Keeps values that a loaded file may carry within what the model offers: the paper, the
// ranges of copies, scaling and the adjustments, the choices of interpolation, gamma and
// screen order, the on/off settings and the message window's position.
void KeepLoadedSettingsInRange(DriverDevMode* devMode, const DriverDevMode* before, const PrinterDescription* model);

// The dialogs' filter: "<type> (*.KTF)", "*.KTF", closed by an empty string. Answers the
// characters used, the final zeros included; 0 when it does not fit.
size_t MakeSettingsFilter(LPCWSTR typeName, LPWSTR out, size_t capacity);

// `format` with its first "%s" replaced by `path` ("%%" gives "%"; nothing else is
// interpreted). A path that does not fit is shortened in its middle, marked with "...".
void FormatPathMessage(LPCWSTR format, LPCWSTR path, LPWSTR out, size_t capacity);

// The refresh of each page that a loaded file changes, after the main page's own.
struct PageRefreshEntry {
    int slot;
    RefreshPage refresh;
};
// Runs each entry's refresh on its page window while that page is alive, in order.
void RefreshOpenPages(const UiContext* context, const PageRefreshEntry* entries, size_t count);
const PageRefreshEntry* SettingsLoadRefreshes(size_t* count);

}  // namespace ui
