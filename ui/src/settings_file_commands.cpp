// Settings file save and load of the main page.
#include "settings_file_commands.h"

#include <cstring>

#include "common/settings_file.h"
#include "image_page.h"
#include "layout_page.h"
#include "main_page.h"
#include "message_page.h"
#include "setting_lock_page.h"
#include "split_state.h"
#include "template_page.h"
#include "tone_page.h"
#include "win/commdlg.h"
#include "win/shlobj.h"

namespace ui {

namespace {

// Open needs an existing file, and save asks before overwriting. Both hook the dialog and hide the
// read-only box.
#define SETTINGS_DIALOG_FLAGS_OPEN (OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ENABLEHOOK | OFN_HIDEREADONLY)
#define SETTINGS_DIALOG_FLAGS_SAVE (OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT)
#define SETTINGS_EXTENSION u".KTF"
// The extension's four characters, the dot included, used for the tail compare.
#define SETTINGS_EXTENSION_CHARS 4
// Byte offsets that OptionU16 reads: the folder's CSIDL in the settings-folder option, and the
// count and gap in each split-screen option.
#define SETTINGS_FOLDER_OFFSET 20
#define SPLIT_COUNT_OFFSET 24
#define SPLIT_GAP_OFFSET 26
#define MESSAGE_POSITION_MAX 9999  // the message page's position edits hold 4 digits
// Holds a message format plus a path.
#define MESSAGE_TEXT_CHARS (SETTINGS_MESSAGE_CHARS + SETTINGS_FILE_CHARS)

// The dialogs' record: one per process, filled anew for each use.
OPENFILENAMEW g_settingsDialog;
WCHAR g_settingsFile[SETTINGS_FILE_CHARS];
// Sized to the nMaxFileTitle that FillDialog sets.
WCHAR g_settingsFileTitle[SETTINGS_FILE_CHARS - 1];
WCHAR g_settingsFilter[SETTINGS_FILTER_CHARS];
WCHAR g_settingsTitle[SETTINGS_FILE_CHARS - 1];
// Emptied for each use and filled only when the model names a folder that resolves.
WCHAR g_settingsFolder[MAX_PATH];

// The pages a loaded file refreshes after the main page, in this order.
const PageRefreshEntry kLoadRefreshes[] = {
    {PAGE_SLOT_MESSAGE, RefreshMessagePage},     {PAGE_SLOT_IMAGE, ShowImagePageValues},
    {PAGE_SLOT_LAYOUT, RefreshLayoutPage},       {PAGE_SLOT_TEMPLATE, RefreshTemplatePage},
    {PAGE_SLOT_TONE, ShowTonePageValues},        {PAGE_SLOT_SETTING_LOCK, RefreshSettingLockPage},
};

void WriteNumber(LPCWSTR path, LPCWSTR key, LONG value) {
    // 16 characters hold any LONG written with %d; the longest, -2147483648, takes 11.
    WCHAR text[16];
    wsprintfW(text, u"%d", value);
    WritePrivateProfileStringW(SETTINGS_SECTION, key, text, path);
}

void WriteFlag(LPCWSTR path, LPCWSTR key, bool on) { WritePrivateProfileStringW(SETTINGS_SECTION, key, on ? u"1" : u"0", path); }

// The path must be longer than the extension, so ".KTF" alone fails. "a.ktf" passes, because
// lstrcmpiW ignores case.
bool EndsWithExtension(LPCWSTR path) {
    const int length = lstrlenW(path);
    if (length <= SETTINGS_EXTENSION_CHARS) return false;
    return lstrcmpiW(path + length - SETTINGS_EXTENSION_CHARS, SETTINGS_EXTENSION) == 0;
}

bool CanOpenForWriting(LPCWSTR path) {
    // OPEN_ALWAYS creates a missing file, which stays on disk even if nothing is written later.
    // Share mode 0 fails while another handle has the file open.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

void FillDialog(HWND page, UiContext* context, bool save) {
    // The shared record is wiped on each call, so no field of an earlier use carries over.
    std::memset(&g_settingsDialog, 0, sizeof g_settingsDialog);
    g_settingsDialog.lStructSize = sizeof g_settingsDialog;
    g_settingsDialog.hwndOwner = page;

    WCHAR typeName[SETTINGS_FILE_CHARS];
    LoadResourceText(context, IDS_SETTINGS_FILE_TYPE, typeName, SETTINGS_FILE_CHARS);
    MakeSettingsFilter(typeName, g_settingsFilter, SETTINGS_FILTER_CHARS);
    g_settingsDialog.lpstrFilter = g_settingsFilter;
    g_settingsDialog.nFilterIndex = 1;

    std::memset(g_settingsFile, 0, sizeof g_settingsFile);
    // The name box starts with a default name for save and a wildcard for open.
    lstrcpyW(g_settingsFile, save ? u"Untitled.KTF" : u"*.KTF");
    g_settingsDialog.lpstrFile = g_settingsFile;
    // One less than the buffer, so its last character stays zero.
    g_settingsDialog.nMaxFile = SETTINGS_FILE_CHARS - 1;
    std::memset(g_settingsFileTitle, 0, sizeof g_settingsFileTitle);
    g_settingsDialog.lpstrFileTitle = g_settingsFileTitle;
    g_settingsDialog.nMaxFileTitle = SETTINGS_FILE_CHARS - 1;

    g_settingsFolder[0] = 0;
    const OptionNode* folder = GetFirstOption(context->model, FEATURE_SETTINGS_FOLDER);
    const WORD csidl = folder ? OptionU16(folder, SETTINGS_FOLDER_OFFSET) : 0;
    // A zero CSIDL or a failed lookup leaves lpstrInitialDir null, and the dialog picks its own
    // folder.
    if (csidl != 0 && SHGetSpecialFolderPathW(nullptr, g_settingsFolder, csidl, FALSE))
        g_settingsDialog.lpstrInitialDir = g_settingsFolder;

    LoadResourceText(context, save ? IDS_SETTINGS_SAVE_TITLE : IDS_SETTINGS_OPEN_TITLE, g_settingsTitle, SETTINGS_FILE_CHARS - 1);
    g_settingsDialog.lpstrTitle = g_settingsTitle;
    g_settingsDialog.Flags = save ? SETTINGS_DIALOG_FLAGS_SAVE : SETTINGS_DIALOG_FLAGS_OPEN;
    g_settingsDialog.lpstrDefExt = u"KTF";
    // The context rides in lCustData, where SettingsSaveHook reads it back for its message.
    g_settingsDialog.lCustData = reinterpret_cast<LPARAM>(context);
    g_settingsDialog.lpfnHook = save ? SettingsSaveHook : SettingsOpenHook;
}

// A message box with a message string of the resource library that names a path.
void ShowPathMessage(HWND owner, const UiContext* context, UINT textId, UINT captionId, LPCWSTR path, UINT style) {
    WCHAR format[SETTINGS_MESSAGE_CHARS], caption[SETTINGS_MESSAGE_CHARS], text[MESSAGE_TEXT_CHARS];
    LoadResourceText(context, textId, format, SETTINGS_MESSAGE_CHARS);
    LoadResourceText(context, captionId, caption, SETTINGS_MESSAGE_CHARS);
    // The path is shortened to fit the text buffer.
    FormatPathMessage(format, path, text, MESSAGE_TEXT_CHARS);
    MessageBoxW(owner, text, caption, style | MB_OK);
}

template <class T>
void Clamp(T& value, LONG min, LONG max) {
    if (static_cast<LONG>(value) < min) value = static_cast<T>(min);
    if (static_cast<LONG>(value) > max) value = static_cast<T>(max);
}

// A range feature's minimum and maximum; false when the model lacks it.
bool RangeOf(const PrinterDescription* model, FeatureId id, LONG& min, LONG& max) {
    const OptionNode* o = GetFirstOption(model, id);
    if (!o) return false;
    // The bounds are stored as signed 16-bit values in the option.
    min = OptionI16(o, OPT_RANGE_MIN);
    max = OptionI16(o, OPT_RANGE_MAX);
    return true;
}

template <class T>
void KeepInFeatureRange(T& value, const PrinterDescription* model, FeatureId id) {
    LONG min = 0, max = 0;
    // Without the feature in the model, the value is left as it is.
    if (RangeOf(model, id, min, max)) Clamp(value, min, max);
}

// A value that none of the feature's options carries becomes the selected option's.
void KeepAChoice(WORD& value, const PrinterDescription* model, FeatureId id) {
    // A feature with no options leaves the value as it is.
    if (!GetFirstOption(model, id)) return;
    for (const OptionNode* o = GetFirstOption(model, id); o; o = NextOption(o))
        if (OptionU16(o, OPT_CHOICE_VALUE) == value) return;
    value = SelectedValue(model, id, OPT_CHOICE_VALUE, value);
}

}  // namespace

size_t MakeSettingsFilter(LPCWSTR typeName, LPWSTR out, size_t capacity) {
    static const char16_t kPattern[] = u" (*.KTF)|*.KTF||";
    // A null type name counts as empty.
    const size_t name = typeName ? static_cast<size_t>(lstrlenW(typeName)) : 0;
    const size_t pattern = sizeof kPattern / sizeof kPattern[0];  // its zero included
    // When too small, the first two characters become zero, an empty filter ended twice, and 0 is
    // returned. A name of 8 characters needs 8 + 17 = 25.
    if (!out || name + pattern > capacity) {
        if (out && capacity >= 2) out[0] = out[1] = 0;
        return 0;
    }
    for (size_t i = 0; i < name; ++i) out[i] = typeName[i];
    for (size_t i = 0; i < pattern; ++i) out[name + i] = kPattern[i];
    // Every separator of the whole filter becomes a zero, however long the type's name.
    for (size_t i = 0; i < name + pattern; ++i)
        if (out[i] == u'|') out[i] = 0;
    // The count includes the final zero.
    return name + pattern;
}

void FormatPathMessage(LPCWSTR format, LPCWSTR path, LPWSTR out, size_t capacity) {
    // Nothing is written without room for at least the ending zero.
    if (!out || capacity == 0) return;
    static const char16_t kCut[] = u"...";
    const size_t cutChars = 3;
    size_t used = 0;
    bool pathDone = false;
    // Keeps one place for the zero and drops any character that would pass it.
    auto put = [&](WCHAR c) {
        if (used + 1 < capacity) out[used++] = c;
    };
    // Room left for the path: the capacity less the format's own characters.
    size_t formatChars = 0;
    bool counted = false;
    // %% counts as one character and the first %s as none. Any later %s counts as its two letters,
    // since it is printed as it is.
    for (size_t i = 0; format && format[i]; ++i, ++formatChars) {
        if (format[i] == u'%' && format[i + 1] == u'%') {
            ++i;
        } else if (format[i] == u'%' && format[i + 1] == u's' && !counted) {
            counted = true;
            ++i;
            --formatChars;
        }
    }
    for (size_t i = 0; format && format[i]; ++i) {
        if (format[i] == u'%' && format[i + 1] == u'%') {
            put(u'%');
            ++i;
            continue;
        }
        if (format[i] == u'%' && format[i + 1] == u's' && !pathDone) {
            pathDone = true;
            ++i;
            const size_t length = path ? static_cast<size_t>(lstrlenW(path)) : 0;
            // For example, with capacity 20 the format "Cannot save %s." has 13 characters of its
            // own, leaving room 6. A 15-character path then gives keep 3, head 1 and tail 2, so
            // "C...TF", and the message is 19 characters plus the zero.
            const size_t room = capacity > formatChars + 1 ? capacity - formatChars - 1 : 0;
            if (length <= room) {
                for (size_t k = 0; k < length; ++k) put(path[k]);
            } else if (room > cutChars) {
                // The start and the end of the path, the middle left out visibly.
                const size_t keep = room - cutChars, head = keep / 2, tail = keep - head;
                for (size_t k = 0; k < head; ++k) put(path[k]);
                for (size_t k = 0; k < cutChars; ++k) put(kCut[k]);
                for (size_t k = length - tail; k < length; ++k) put(path[k]);
            }
            continue;
        }
        // Any other character, a second %s included, is copied as it is.
        put(format[i]);
    }
    out[used] = 0;
}

// The index of the first split-screen option whose count and gap both match. No match gives 0, the
// same as the first option.
int SplitOptionIndex(const PrinterDescription* model, const DevModePrivate* priv) {
    int index = 0;
    for (const OptionNode* o = GetFirstOption(model, FEATURE_SPLIT_SCREEN); o; o = NextOption(o), ++index)
        if (OptionU16(o, SPLIT_COUNT_OFFSET) == priv->main_splitscreen && OptionU16(o, SPLIT_GAP_OFFSET) == priv->split_gap)
            return index;
    return 0;
}

void WriteSettingsValues(LPCWSTR path, const DriverDevMode* devMode, const PrinterDescription* model, int splitIndex) {
    const DevModePrivate& p = devMode->priv;
    const OptionNode* modelId = GetFirstOption(model, FEATURE_MODEL_ID);
    const WCHAR* modelText = modelId ? OptionString(modelId) : nullptr;
    // Writes an empty model string when the model has no id option.
    WritePrivateProfileStringW(SETTINGS_VERSION_SECTION, u"model", modelText ? modelText : u"", path);
    WritePrivateProfileStringW(SETTINGS_VERSION_SECTION, u"version", SETTINGS_VERSION, path);
    // The paper size is written as its unsigned 16-bit value.
    WriteNumber(path, u"main_size", static_cast<WORD>(devMode->dm.dmPaperSize));
    WriteNumber(path, u"main_copies", devMode->dm.dmCopies);
    WriteNumber(path, u"main_scaling", p.main_scaling);
    WriteNumber(path, u"main_enlarge", p.main_enlarge);
    WriteNumber(path, u"main_interpolation", p.main_interpolation);
    // The option index is saved, not the count and the gap.
    WriteNumber(path, u"main_splitscreen", splitIndex);
    WriteNumber(path, u"main_screenorder", p.main_screenorder);
    WriteFlag(path, u"main_printnow", (p.flags & DMPF_PRINT_NOW) != 0);
    // Writes 1 for any orientation except portrait.
    WriteFlag(path, u"main_orientation", devMode->dm.dmOrientation != DMORIENT_PORTRAIT);
    WriteNumber(path, u"adj_gamma", p.adj_gamma);
    WriteNumber(path, u"adj_tone", p.adj_tone);
    WriteNumber(path, u"adj_dark", p.adj_dark);
    WriteNumber(path, u"adj_light", p.adj_light);
    WriteNumber(path, u"adj_sharpness", p.adj_sharpness);
    for (const SettingsMaskKey& k : kSettingsStgKeys) WriteFlag(path, k.key, (p.stg_mask & k.bit) != 0);
    WriteFlag(path, u"msg_dispmsg", p.msg_dispmsg == 1);
    // msg_mode above 1 writes adjusted position as 1.
    WriteFlag(path, u"msg_adjposition", p.msg_mode > 1);
    WriteNumber(path, u"msg_horizontal", p.msg_horizontal);
    WriteNumber(path, u"msg_vertical", p.msg_vertical);
    // Writes 1 when any bit other than 2 is set, so mode 2 writes 0 and modes 1 and 3 write 1.
    WriteFlag(path, u"msg_simple", (p.msg_mode & ~2u) != 0);
    // The advanced keys are written only when adv_wr_advsettings is 1; otherwise the file ends
    // here.
    if (p.adv_wr_advsettings != 1) return;
    WriteNumber(path, u"adv_dispmsg_sel", p.adv_dispmsg_sel);
    for (const SettingsMaskKey& k : kSettingsDispMsgKeys) WriteFlag(path, k.key, (p.adv_dispmsg_mask & k.bit) != 0);
    WriteNumber(path, u"adv_freesize", p.adv_freesize);
    WriteNumber(path, u"adv_mirror", p.adv_mirror);
    WriteNumber(path, u"adv_wr_advsettings", p.adv_wr_advsettings);
    WriteNumber(path, u"adv_papreg_direction", p.adv_papreg_direction);
}

void KeepLoadedSettingsInRange(DriverDevMode* devMode, const DriverDevMode* before, const PrinterDescription* model) {
    DevModePrivate& p = devMode->priv;
    // A paper the model does not have leaves the paper as it was.
    bool known = false;
    // Stops at the first paper option whose id matches.
    for (const OptionNode* o = GetFirstOption(model, FEATURE_PAPER); o && !known; o = NextOption(o))
        known = AsPaper(o)->paperId == static_cast<WORD>(devMode->dm.dmPaperSize);
    if (!known) devMode->dm.dmPaperSize = before->dm.dmPaperSize;
    KeepInFeatureRange(devMode->dm.dmCopies, model, FEATURE_COPIES);
    // Scaling passes through SHORT so the range check compares signed values.
    SHORT scaling = static_cast<SHORT>(p.main_scaling);
    KeepInFeatureRange(scaling, model, FEATURE_SCALING);
    p.main_scaling = static_cast<WORD>(scaling);
    KeepInFeatureRange(p.adj_tone, model, FEATURE_TONE);
    KeepInFeatureRange(p.adj_dark, model, FEATURE_DARK);
    KeepInFeatureRange(p.adj_light, model, FEATURE_LIGHT);
    KeepInFeatureRange(p.adj_sharpness, model, FEATURE_SHARPNESS);
    KeepAChoice(p.main_interpolation, model, FEATURE_INTERPOLATION);
    KeepAChoice(p.main_screenorder, model, FEATURE_SCREEN_ORDER);
    KeepAChoice(p.adj_gamma, model, FEATURE_GAMMA);
    // Both become 0 or 1, whatever nonzero value the file held.
    p.main_enlarge = p.main_enlarge != 0 ? 1 : 0;
    p.adv_freesize = p.adv_freesize != 0 ? 1 : 0;
    // Limited to 0 through 9999, the range the message page's four-digit edits can show.
    Clamp(p.msg_horizontal, 0, MESSAGE_POSITION_MAX);
    Clamp(p.msg_vertical, 0, MESSAGE_POSITION_MAX);
}

UINT_PTR CALLBACK SettingsSaveHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hook, DWLP_USER, lParam);
        return 0;
    }
    if (message != WM_NOTIFY) return 0;
    const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lParam);
    // Anything other than a CDN_FILEOK notification with a record returns 1 without setting a
    // result.
    if (!notify || notify->hdr.code != CDN_FILEOK || !notify->lpOFN) return 1;
    const OPENFILENAMEW* record = notify->lpOFN;
    LPCWSTR path = record->lpstrFile;
    // A name is accepted only with the .KTF ending and a file that opens for writing, and this
    // check itself creates the file.
    if (path && EndsWithExtension(path) && CanOpenForWriting(path)) {
        // A result of 0 lets the dialog close with this path.
        SetWindowLongPtrW(hook, DWLP_MSGRESULT, 0);
        return 1;
    }
    const auto* context = reinterpret_cast<const UiContext*>(record->lCustData);
    // An invalid context skips the message, but the name is still refused.
    if (IsUiContextValid(context))
        ShowPathMessage(hook, context, IDS_SETTINGS_CANNOT_SAVE, IDS_SETTINGS_SAVE_TITLE, path ? path : u"",
                        MB_ICONEXCLAMATION);
    // A result of 1 refuses the name and keeps the dialog open.
    SetWindowLongPtrW(hook, DWLP_MSGRESULT, 1);
    return 1;
}

UINT_PTR CALLBACK SettingsOpenHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(hook, DWLP_USER, lParam);
        return 0;
    }
    // Open accepts every name here, and OFN_FILEMUSTEXIST has the dialog check that the file
    // exists.
    return message == WM_NOTIFY ? 1 : 0;
}

BOOL SaveSettingsFile(HWND page) {
    UiContext* context = GetUiContext(page);
    if (!context) return FALSE;
    FillDialog(page, context, true);
    // A cancelled dialog counts as success.
    if (!GetSaveFileNameW(&g_settingsDialog)) return TRUE;
    return WriteSettingsFileOfPage(page, g_settingsDialog.lpstrFile);
}

BOOL WriteSettingsFileOfPage(HWND page, LPCWSTR path) {
    UiContext* context = GetUiContext(page);
    // The path is opened for writing again, which creates the file when it is missing.
    if (!context || !path || !CanOpenForWriting(path)) return FALSE;

    // Copies, scaling and orientation as the page's controls hold them.
    DriverDevMode& dm = context->devMode;
    // The page's paper, copies, scaling and orientation go into the working device mode itself
    // before anything is written.
    dm.dm.dmPaperSize = static_cast<SHORT>(ComboGetSelData(page, IDC_MAIN_PAPER, 0));
    dm.dm.dmCopies = static_cast<SHORT>(ReadClampedEdit(page, IDC_MAIN_COPIES, 1, FEATURE_COPIES));
    dm.priv.main_scaling = static_cast<WORD>(ReadClampedEdit(page, IDC_MAIN_SCALING, 100, FEATURE_SCALING));
    dm.dm.dmOrientation = IsDlgButtonChecked(page, IDC_MAIN_PORTRAIT) == BST_CHECKED ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    const int split = SplitOptionIndex(context->model, &dm.priv);
    // When the split combo exists, it shows the index that will be written.
    if (GetDlgItem(page, IDC_MAIN_SPLIT)) ComboSelectIndex(page, IDC_MAIN_SPLIT, split);
    WriteSettingsValues(path, &dm, context->model, split);
    return TRUE;
}

BOOL LoadSettingsFile(HWND page) {
    UiContext* context = GetUiContext(page);
    // Without a context there is nothing to load, and it is still reported as done.
    if (!context) return TRUE;
    FillDialog(page, context, false);
    if (!GetOpenFileNameW(&g_settingsDialog)) return TRUE;
    // The file is read into a copy: the working device mode takes it only as a whole. It is
    // read over the caller's own split settings, not a waiting sheet's shown in their place, so
    // that what the file holds (and what it lacks) is the user's own choice.
    DriverDevMode loaded{};
    DevModeForCaller(context, &loaded);
    if (ReadSettingsFile(&loaded.dm, &loaded.priv, g_settingsDialog.lpstrFile, context->model)) {
        // The working device mode, still unchanged, supplies the paper when the loaded paper is
        // unknown.
        KeepLoadedSettingsInRange(&loaded, &context->devMode, context->model);
        TakeLoadedDevMode(context, loaded);
    } else {
        // On a failed read the working device mode stays as it was, and the message names the
        // chosen file.
        ShowPathMessage(page, context, IDS_SETTINGS_NOT_LOADED, IDS_SETTINGS_OPEN_TITLE, g_settingsDialog.lpstrFile,
                        MB_ICONEXCLAMATION);
    }
    // The main page is refreshed while marked updating, and the open pages follow even after a
    // failed load.
    SetUpdating(page);
    MainPageRefresh(page);
    size_t count = 0;
    const PageRefreshEntry* entries = SettingsLoadRefreshes(&count);
    RefreshOpenPages(context, entries, count);
    ClearUpdating(page);
    return TRUE;
}

void RefreshOpenPages(const UiContext* context, const PageRefreshEntry* entries, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const int slot = entries[i].slot;
        // Skips entries without a function, with a slot outside 0..UI_PAGE_SLOTS - 1, or for a
        // page that is not alive.
        if (!entries[i].refresh || slot < 0 || slot >= UI_PAGE_SLOTS || !IsPageAlive(slot)) continue;
        HWND window = context->pageWindow[slot];
        // A stored window that no longer exists is skipped as well.
        if (window && IsWindow(window)) entries[i].refresh(window);
    }
}

const PageRefreshEntry* SettingsLoadRefreshes(size_t* count) {
    *count = sizeof kLoadRefreshes / sizeof kLoadRefreshes[0];
    return kLoadRefreshes;
}

}  // namespace ui
