// printhost options: a printer's printing preferences from the command line.
//
//   printhost options [--printer NAME] [--list] [--load FILE.KTF] [-o NAME=VALUE]... [--save FILE.KTF]
//
// The printer's document property sheet is opened through DocumentPropertiesW, as an
// application's "Preferences" button would, and the scripted user acts on it as a person:
// it visits every page, reads each setting from the page's controls (named by their own
// text or the label before them), changes the settings asked for through those same
// controls, and presses OK. The device mode the sheet answers becomes the user's own
// default device mode of the printer (level 9), which printing then starts from. A page
// that refuses a value keeps the sheet open with its message; the command then reports
// that message, cancels the sheet and stores nothing. --load and --save run the main page's
// settings file commands (its load and save buttons), the file dialogs answered with the
// given file: the load comes before the -o changes, the save after them.
#include <algorithm>
#include <charconv>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <filesystem>
#include <system_error>

#include "common/description.h"
#include "common/devmode.h"
#include "platform/machine.h"
#include "platform/property_sheet.h"
#include "platform/scripted_user.h"
#include "platform/text.h"
#include "options_pictures.h"
#include "options_sheet.h"
#include "printhost.h"
#include "setting_locks.h"
#include "settings_files.h"
#include "waiting_sheet.h"
#include "windows.h"
#include "win/prsht.h"

namespace printhost {
namespace {

struct OptionsRequest {
    std::string printer;
    bool list = false;
    std::vector<std::string> settings;  // NAME=VALUE
    // Settings files to load first and save last; an empty name given is a name, which names
    // no file.
    std::optional<std::string> load, save;
    std::string pictures;               // folder for the pages' pictures
    bool all = false;                   // the pictures include child dialogs and the main page's dialogs
};

// The main page's buttons that save and load a settings file.
constexpr int kSaveSettingsButton = 120;
constexpr int kLoadSettingsButton = 131;

// Why the main page would not save the settings as `named` (empty when it would, or when its
// own dialog says why): a name that is only the ending names no file; a name without an
// ending would be saved with .KTF added, which is not the file named; it never saves over a
// folder, and a file of this computer needs a folder to go to.
std::string SaveNameProblem(const std::string& named, const SettingsFileCopy& file) {
    // A Windows path of the machine is cut at its backslashes, a file of this computer at its slashes.
    const std::string leaf = IsWindowsPath(named) ? named.substr(named.find_last_of("\\/") + 1)
                                                  : std::filesystem::path(named).filename().string();
    if (SameText(platform::ToUtf16(leaf), u".KTF"))
        return "a file name is needed before " + leaf + " (as in settings" + leaf + ")";
    const size_t dot = leaf.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "it does not end in .KTF (the main page saves settings files only under that ending)";
    std::error_code ec;
    if (file.Copied()) {
        if (std::filesystem::is_directory(file.Host(), ec)) return "it is a folder; name a file in it";
        if (!std::filesystem::is_directory(file.Host().parent_path(), ec)) return "its folder does not exist";
        return "";
    }
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(file.MachinePath().c_str()));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "it is a folder; name a file in it";
    return "";
}

// One setting a page offers, as a person sees it.
struct Setting {
    enum class Kind { Check, Radio, Choice, Text, Slider };
    Kind kind = Kind::Text;
    std::u16string page;
    std::u16string name;
    std::vector<HWND> controls;            // the control; for a radio group every button
    std::vector<std::u16string> choices;   // combo or list items, radio texts
    std::u16string value;
    int low = 0, high = 0;                 // a slider's range, or an edit's up-down range
    bool ranged = false;
    bool locked = false;
    HWND chooser = nullptr;                // a combo box that shows the setting's child dialog
    int chooserIndex = -1;                 // and the item that does
};

std::u16string ListItem(HWND list, bool combo, int index) {
    UINT lengthMessage = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
    UINT textMessage = combo ? CB_GETLBTEXT : LB_GETTEXT;
    LRESULT length = SendMessageW(list, lengthMessage, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    LRESULT got = SendMessageW(list, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return text;
}

// The settings of one page, in the order of its controls. A control is named by its own
// text (check boxes, radio buttons take their group's name) or by the nearest label or
// group box before it; hidden controls and push buttons are not settings. A child dialog
// that shows on the page is read as part of it, its settings under "page/child" when the
// child has a caption text.
void ReadPage(HWND page, const std::u16string& title, std::vector<Setting>& out) {
    std::u16string label, group;
    Setting* radios = nullptr;
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        std::u16string cls = ClassOf(c);
        if (cls == u"#32770") {
            std::u16string name = Readable(WindowText(c));
            size_t before = out.size();
            ReadPage(c, name.empty() ? title : title + u"/" + name, out);
            radios = before == out.size() ? radios : nullptr;
            continue;
        }
        LONG style = GetWindowLongW(c, GWL_STYLE);
        bool enabled = IsWindowEnabled(c) != FALSE;
        Setting s;
        s.page = title;
        s.controls = {c};
        s.locked = !enabled;
        if (SameText(cls, u"Button")) {
            LONG type = style & BS_TYPEMASK;
            if (type == BS_GROUPBOX) {
                group = label = Readable(WindowText(c));
                radios = nullptr;
                continue;
            }
            if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
                std::u16string text = Readable(WindowText(c));
                bool checked = SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
                if (!radios || (style & WS_GROUP)) {
                    s.kind = Setting::Kind::Radio;
                    s.name = !label.empty() ? label : group;
                    s.controls.clear();
                    out.push_back(s);
                    radios = &out.back();
                }
                radios->controls.push_back(c);
                radios->choices.push_back(text);
                if (checked) radios->value = text;
                if (enabled) radios->locked = false;
                else if (radios->controls.size() == 1) radios->locked = true;
                continue;
            }
            radios = nullptr;
            if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) {
                s.kind = Setting::Kind::Check;
                s.name = Readable(WindowText(c));
                s.value = SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED ? u"on" : u"off";
                s.choices = {u"on", u"off"};
                out.push_back(s);
            }
            continue;  // push buttons act, they hold no setting
        }
        radios = nullptr;
        if (SameText(cls, u"Static")) {
            std::u16string text = Readable(WindowText(c));
            if (!text.empty()) label = text;
            continue;
        }
        s.name = label;
        if (SameText(cls, u"ComboBox") || SameText(cls, u"ListBox")) {
            bool combo = SameText(cls, u"ComboBox");
            s.kind = Setting::Kind::Choice;
            LRESULT count = SendMessageW(c, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) s.choices.push_back(ListItem(c, combo, static_cast<int>(i)));
            LRESULT selected = SendMessageW(c, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
            if (selected >= 0 && selected < count) s.value = s.choices[static_cast<size_t>(selected)];
        } else if (SameText(cls, u"Edit")) {
            s.kind = Setting::Kind::Text;
            s.value = WindowText(c);
        } else if (SameText(cls, TRACKBAR_CLASSW)) {
            // A track bar beside an edit of the same name moves that edit's setting.
            if (!out.empty() && out.back().page == title && out.back().name == s.name &&
                out.back().kind == Setting::Kind::Text)
                continue;
            s.kind = Setting::Kind::Slider;
            s.low = static_cast<int>(SendMessageW(c, TBM_GETRANGEMIN, 0, 0));
            s.high = static_cast<int>(SendMessageW(c, TBM_GETRANGEMAX, 0, 0));
            s.ranged = true;
            s.value = platform::ToUtf16(std::to_string(SendMessageW(c, TBM_GETPOS, 0, 0)));
        } else if (SameText(cls, UPDOWN_CLASSW)) {
            // An up-down gives its buddy edit its range.
            HWND buddy = reinterpret_cast<HWND>(SendMessageW(c, UDM_GETBUDDY, 0, 0));
            for (auto it = out.rbegin(); it != out.rend() && it->page == title; ++it) {
                if (it->controls.size() == 1 && it->controls[0] == buddy) {
                    int low = 0, high = 0;
                    SendMessageW(c, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
                    it->low = std::min(low, high);
                    it->high = std::max(low, high);
                    it->ranged = true;
                    break;
                }
            }
            continue;
        } else {
            continue;
        }
        if (s.name.empty()) s.name = u"(unnamed " + cls + u")";
        out.push_back(s);
    }
}

std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

std::string Quoted(const std::u16string& text) { return "\"" + Utf8(text) + "\""; }

// One setting as --list shows it (with its choices or range) or as the current settings show it.
std::string Describe(const Setting& s, bool choices) {
    std::string line = "  " + Utf8(s.name) + " = " + Quoted(s.value);
    if (!choices) return line;
    if (!s.choices.empty() && s.kind != Setting::Kind::Check) {
        line += "  (choices:";
        for (const auto& c : s.choices) line += " " + Quoted(c);
        line += ")";
    } else if (s.kind == Setting::Kind::Check) {
        line += "  (on or off)";
    } else if (s.ranged) {
        line += "  (" + std::to_string(s.low) + " to " + std::to_string(s.high) + ")";
    }
    if (s.locked) line += "  [locked]";
    return line;
}

// Every page's settings under one heading per page, the pages in the order they first
// show a setting (a page's own settings read after its child dialogs' join the rest).
void PrintSettings(std::ostream& out, const std::vector<Setting>& settings, bool choices) {
    std::vector<std::u16string> pages;
    for (const auto& s : settings)
        if (std::find(pages.begin(), pages.end(), s.page) == pages.end()) pages.push_back(s.page);
    for (const auto& page : pages) {
        out << "Page " << Quoted(page) << "\n";
        for (const auto& s : settings)
            if (s.page == page) out << Describe(s, choices) << "\n";
    }
}

// Whether `label` begins with the words of `wanted` ("Enlarge" for "Enlarge automatically").
bool BeginsWithWords(std::u16string_view label, std::u16string_view wanted) {
    return label.size() > wanted.size() && label[wanted.size()] == u' ' &&
           SameText(label.substr(0, wanted.size()), wanted);
}

// The settings that NAME names: "Name" on any page, or "Page/Name"; when no label is
// NAME, the labels that begin with its words.
std::vector<Setting*> Named(std::vector<Setting>& settings, const std::u16string& wanted) {
    std::vector<Setting*> found;
    for (auto& s : settings) {
        if (SameText(s.name, wanted) || SameText(s.page + u"/" + s.name, wanted)) found.push_back(&s);
    }
    if (!found.empty()) return found;
    for (auto& s : settings) {
        if (BeginsWithWords(s.name, wanted) || BeginsWithWords(s.page + u"/" + s.name, wanted)) found.push_back(&s);
    }
    return found;
}

std::optional<bool> OnOff(const std::u16string& value) {
    for (const char16_t* yes : {u"on", u"yes", u"true", u"1", u"checked"})
        if (SameText(value, yes)) return true;
    for (const char16_t* no : {u"off", u"no", u"false", u"0", u"unchecked"})
        if (SameText(value, no)) return false;
    return std::nullopt;
}

// A whole number as a person types it: an optional minus sign and digits, nothing else.
std::optional<long> WholeNumber(const std::u16string& value) {
    const std::string text = Utf8(value);
    const size_t digits = text.size() - (text.rfind('-', 0) == 0 ? 1 : 0);
    if (digits == 0 || digits > 9 || text.find_first_not_of("0123456789", text.size() - digits) != std::string::npos)
        return std::nullopt;
    return std::stol(text);
}

// What a setting's controls show now.
std::u16string ShownValue(const Setting& s) {
    switch (s.kind) {
        case Setting::Kind::Check:
            return SendMessageW(s.controls[0], BM_GETCHECK, 0, 0) == BST_CHECKED ? u"on" : u"off";
        case Setting::Kind::Radio:
            for (size_t i = 0; i < s.controls.size(); ++i)
                if (SendMessageW(s.controls[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return s.choices[i];
            return {};
        case Setting::Kind::Choice: {
            const bool combo = SameText(ClassOf(s.controls[0]), u"ComboBox");
            LRESULT selected = SendMessageW(s.controls[0], combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
            return selected < 0 ? std::u16string() : ListItem(s.controls[0], combo, static_cast<int>(selected));
        }
        case Setting::Kind::Text: return WindowText(s.controls[0]);
        case Setting::Kind::Slider:
            return platform::ToUtf16(std::to_string(SendMessageW(s.controls[0], TBM_GETPOS, 0, 0)));
    }
    return {};
}

// Whether a value a person asked for is what the setting shows.
bool Shows(const Setting& s, const std::u16string& value) {
    const std::u16string shown = ShownValue(s);
    if (s.kind == Setting::Kind::Check) return OnOff(value) == OnOff(shown);
    if (s.kind == Setting::Kind::Slider || s.ranged) {
        auto asked = WholeNumber(value);
        return asked && asked == WholeNumber(shown);
    }
    return SameText(shown, value);
}

// Shows the page (and the child dialog) that holds a setting's control.
void ShowSettingPage(platform::user::ScriptedUser& user, HWND sheet, const Setting& s) {
    (void)PropSheet_SetCurSel(sheet, nullptr, 0);
    for (int i = 0; i < 64; ++i) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        if (!page || IsChild(page, s.controls.front())) break;
        (void)PropSheet_SetCurSel(sheet, nullptr, i + 1);
    }
    if (s.chooser) {
        user.Choose(s.chooser, s.chooserIndex);
        user.Pump();
    }
}

// Checks a value against what the setting takes, before its control sees it: a number
// inside its range, a choice it offers, on or off, a text its edit holds whole. An error
// (naming what is allowed) when it does not.
bool Acceptable(const Setting& s, const std::u16string& value, std::string& error) {
    const std::string what = "the setting " + Quoted(s.name) + " on page " + Quoted(s.page);
    if (s.kind == Setting::Kind::Check) {
        if (OnOff(value)) return true;
        error = what + " is on or off, not " + Quoted(value);
        return false;
    }
    if (s.kind == Setting::Kind::Radio || s.kind == Setting::Kind::Choice) {
        if (std::any_of(s.choices.begin(), s.choices.end(), [&](const auto& c) { return SameText(c, value); }))
            return true;
        if (s.choices.empty()) {
            // A list the pages fill from other settings (the cut choices of the paper chosen) can be empty.
            error = what + " has no choices with the paper and settings chosen now, so it cannot be set to " +
                    Quoted(value);
            return false;
        }
        error = what + " has no choice " + Quoted(value) + "; its choices are:";
        for (const auto& c : s.choices) error += " " + Quoted(c);
        return false;
    }
    if (s.ranged) {
        auto number = WholeNumber(value);
        if (number && *number >= s.low && *number <= s.high) return true;
        error = what + " takes a whole number from " + std::to_string(s.low) + " to " + std::to_string(s.high) +
                ", not " + Quoted(value);
        return false;
    }
    // A numeric edit takes digits only.
    if ((GetWindowLongW(s.controls[0], GWL_STYLE) & ES_NUMBER) &&
        (value.empty() || value.find_first_not_of(u"0123456789") != std::u16string::npos)) {
        error = what + " takes a whole number, not " + Quoted(value);
        return false;
    }
    const auto limit = static_cast<size_t>(SendMessageW(s.controls[0], EM_GETLIMITTEXT, 0, 0));
    if (limit > 0 && value.size() > limit) {
        error = what + " takes at most " + std::to_string(limit) + " characters, not " + Quoted(value);
        return false;
    }
    return true;
}

// Changes one setting through its control as a person would; an error when the page does
// not offer the value.
bool Apply(platform::user::ScriptedUser& user, HWND sheet, const Setting& s, const std::u16string& value,
           std::string& error, HANDLE printer) {
    std::string what = "the setting " + Quoted(s.name) + " on page " + Quoted(s.page);
    if (!Acceptable(s, value, error)) return false;
    // The control must be on the page that shows, in the child dialog that shows.
    ShowSettingPage(user, sheet, s);
    // Settings made before may have unlocked it.
    if (s.kind == Setting::Kind::Radio ? s.locked : !IsWindowEnabled(s.controls.front())) {
        error = what + " is locked and cannot be changed" +
                SettingLockReason(printer, GetDlgCtrlID(s.controls.front()));
        return false;
    }
    switch (s.kind) {
        case Setting::Kind::Check: {
            bool checked = SendMessageW(s.controls[0], BM_GETCHECK, 0, 0) == BST_CHECKED;
            if (checked != *OnOff(value)) user.Click(s.controls[0]);
            break;
        }
        case Setting::Kind::Radio:
        case Setting::Kind::Choice: {
            auto at = std::find_if(s.choices.begin(), s.choices.end(), [&](const auto& c) { return SameText(c, value); });
            size_t index = static_cast<size_t>(at - s.choices.begin());
            if (s.kind == Setting::Kind::Radio) {
                if (!IsWindowEnabled(s.controls[index])) {
                    error = what + ": the choice " + Quoted(*at) + " is locked";
                    return false;
                }
                user.Click(s.controls[index]);
            } else {
                user.Choose(s.controls[0], static_cast<int>(index));
            }
            break;
        }
        case Setting::Kind::Text:
            user.Retype(s.controls[0], value);
            break;
        case Setting::Kind::Slider: {
            const int position = static_cast<int>(*WholeNumber(value));
            SendMessageW(s.controls[0], TBM_SETPOS, TRUE, position);
            user.Scroll(s.controls[0], TB_THUMBPOSITION, position);
            user.Scroll(s.controls[0], TB_ENDTRACK, position);
            break;
        }
    }
    user.Pump();
    return true;
}

// A label that stands on several pages: changed once, through the first copy that is not
// locked; accepted when every page's copy then shows the value (they are one setting of
// the device mode, which each page shows again when it is shown), else refused.
bool ApplyShared(platform::user::ScriptedUser& user, HWND sheet, const std::vector<Setting*>& copies,
                 const std::u16string& key, const std::u16string& value, std::string& error, HANDLE printer) {
    auto first = std::find_if(copies.begin(), copies.end(), [](const Setting* s) {
        return s->kind == Setting::Kind::Radio ? !s->locked : IsWindowEnabled(s->controls.front()) != FALSE;
    });
    const Setting& changed = **(first == copies.end() ? copies.begin() : first);
    if (!Apply(user, sheet, changed, value, error, printer)) return false;
    for (const Setting* copy : copies) {
        ShowSettingPage(user, sheet, *copy);
        if (Shows(*copy, value)) continue;
        error = "several pages have a setting " + Quoted(key) + " and they are not one setting; name it as PAGE/NAME:";
        for (const Setting* s : copies) error += " " + Quoted(s->page + u"/" + s->name);
        return false;
    }
    return true;
}

// Clicks a button of the main page with the file dialog it opens answered by `path`. An
// error when the page or its dialog refuses the file (with the page's message, naming the
// file as the user named it, `shownAs`).
bool RunSettingsFileButton(platform::user::ScriptedUser& user, HWND sheet, int button, platform::user::PathDialog kind,
                           const std::u16string& path, const std::string& shownAs, std::string& error) {
    const int pages = PageCount(sheet);
    HWND control = nullptr;
    for (int i = 0; i < pages && !control; ++i) {
        (void)PropSheet_SetCurSel(sheet, nullptr, i);
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        control = page ? GetDlgItem(page, button) : nullptr;
        if (control && !IsWindowEnabled(control)) control = nullptr;
    }
    const std::string what = button == kLoadSettingsButton ? "loaded" : "saved";
    if (!control) {
        error = "the printer's pages offer no button for settings files, so nothing can be " + what;
        return false;
    }
    size_t boxes = user.MessageBoxes().size();
    // A file that exists is replaced: the save dialog asks first.
    if (kind == platform::user::PathDialog::SaveFile &&
        GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.c_str())) != INVALID_FILE_ATTRIBUTES) {
        user.AnswerNextMessageBox(IDYES);
        ++boxes;
    }
    user.AnswerNextMessageBox(IDOK);
    user.ChoosePath(kind, path);
    user.Click(control);
    user.Pump();
    if (user.MessageBoxes().size() > boxes) {
        std::string message = Utf8(user.MessageBoxes()[boxes].second);
        const std::string machinePath = Utf8(path);
        for (size_t at = 0; (at = message.find(machinePath, at)) != std::string::npos; at += shownAs.size())
            message.replace(at, machinePath.size(), shownAs);
        error = "the settings file was not " + what + ": " + message;
        return false;
    }
    return true;
}

// A page whose child dialogs are chosen with a combo box (as the image adjustment page's
// are): each other child is chosen in turn and the settings it shows are added, with the
// choice that shows them; then the page's own choice is put back.
void ReadChildChoices(platform::user::ScriptedUser& user, HWND page, const std::u16string& title,
                      std::vector<Setting>& settings) {
    HWND chooser = ChildChooser(page);
    if (!chooser) return;
    LRESULT original = SendMessageW(chooser, CB_GETCURSEL, 0, 0);
    LRESULT count = SendMessageW(chooser, CB_GETCOUNT, 0, 0);
    // The settings of the child that shows now are reached through the same choice.
    for (auto& s : settings) {
        HWND control = s.controls.front();
        if (!s.chooser && original >= 0 && IsChild(page, control) && GetParent(control) != page) {
            s.chooser = chooser;
            s.chooserIndex = static_cast<int>(original);
        }
    }
    for (LRESULT i = 0; i < count; ++i) {
        if (i == original) continue;
        user.Choose(chooser, static_cast<int>(i));
        user.Pump();
        std::vector<Setting> shown;
        ReadPage(page, title, shown);
        for (auto& s : shown) {
            bool known = std::any_of(settings.begin(), settings.end(),
                                     [&](const Setting& k) { return k.controls == s.controls; });
            if (known) continue;
            s.chooser = chooser;
            s.chooserIndex = static_cast<int>(i);
            settings.push_back(s);
        }
    }
    if (original >= 0 && original != SendMessageW(chooser, CB_GETCURSEL, 0, 0)) {
        user.Choose(chooser, static_cast<int>(original));
        user.Pump();
    }
}

// Every page's settings: each page is shown once, so that it is made.
std::vector<Setting> ReadSheet(platform::user::ScriptedUser& user, HWND sheet) {
    std::vector<Setting> settings;
    const int pages = PageCount(sheet);
    for (int i = 0; i < pages; ++i) {
        (void)PropSheet_SetCurSel(sheet, nullptr, i);
        HWND page = PropSheet_GetCurrentPageHwnd(sheet);
        if (!page) break;
        std::u16string pageTitle = PageTitle(sheet, i);
        ReadPage(page, pageTitle, settings);
        ReadChildChoices(user, page, pageTitle, settings);
    }
    (void)PropSheet_SetCurSel(sheet, nullptr, 0);
    return settings;
}

bool StoreUserDevmode(HANDLE printer, std::vector<BYTE>& devmode) {
    PRINTER_INFO_9W info = {};
    info.pDevMode = reinterpret_cast<DEVMODEW*>(devmode.data());
    return SetPrinterW(printer, 9, reinterpret_cast<LPBYTE>(&info), 0) != FALSE;
}

// How a step of the options command ends: nothing when the command goes on, else its exit code.
using Stop = std::optional<int>;

// One run of the options command, step by step: read the -o changes, open the printer, check
// that its interface library is there, read the current preferences, prepare the settings
// files, show the sheet (acting on it as a person), then report and store. The members come in
// the order the steps make them, so that they go in the reverse order: the scripted user
// first, the printer's handle last.
class OptionsRun {
public:
    OptionsRun(Context& c, const OptionsRequest& request) : c(c), request(request) {}

    Stop ReadChanges();
    Stop OpenPrinter();
    Stop CheckInterfaceLibrary();
    Stop LockPreferences();
    Stop ReadCurrentPreferences();
    Stop PrepareSettingsFiles();
    void ShowSheet();
    int Report();

private:
    void ActOnSheet(HWND sheet);
    void LoadAndChange(HWND sheet, std::vector<Setting>& settings);
    void PressOk(HWND sheet);
    Stop ReportSave();
    int Store();

    Context& c;
    const OptionsRequest& request;
    const std::string command = "options";
    std::vector<std::pair<std::u16string, std::u16string>> wanted;
    std::string printerName;
    HANDLE printer = nullptr;
    std::unique_ptr<void, decltype(&ClosePrinter)> closer{nullptr, &ClosePrinter};
    std::u16string name16;
    LPWSTR name = nullptr;
    std::vector<BYTE> current, result;
    SettingsFileCopy loadFile, saveFile;
    bool changes = false;
    bool showCurrent = false;
    PreferencesLock lock;
    std::vector<std::string> failures;
    std::vector<std::string> refusals;
    bool shown = false;
    bool saved = false;
    std::unique_ptr<SheetPictures> pictures;
    std::optional<platform::user::ScriptedUser> user;
    LONG answer = 0;
    int code = kOk;
};

Stop OptionsRun::ReadChanges() {
    for (const auto& s : request.settings) {
        size_t eq = s.find('=');
        if (eq == std::string::npos || eq == 0)
            return UsageError(c, command, "-o takes NAME=VALUE, not \"" + s + "\"");
        wanted.emplace_back(platform::ToUtf16(s.substr(0, eq)), platform::ToUtf16(s.substr(eq + 1)));
    }
    if (request.all && request.pictures.empty()) return UsageError(c, command, "--all goes with --picture DIR");
    return {};
}

Stop OptionsRun::OpenPrinter() {
    int noPrinter = kFailed;
    printerName = ChoosePrinter(c, command, request.printer, noPrinter);
    if (printerName.empty()) return noPrinter;
    printer = OpenNamed(c, command, printerName, PRINTER_ACCESS_USE);
    if (!printer) return kFailed;
    closer.reset(printer);
    name16 = platform::ToUtf16(printerName);
    name = reinterpret_cast<LPWSTR>(name16.data());
    return {};
}

// The printer's configuration library shows the preferences: without it there is no sheet.
Stop OptionsRun::CheckInterfaceLibrary() {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> driver(std::max<DWORD>(needed, sizeof(DRIVER_INFO_2W)));
    if (!GetPrinterDriverW(printer, nullptr, 2, driver.data(), static_cast<DWORD>(driver.size()), &needed)) {
        c.err << "printhost options: the driver of \"" << printerName << "\" cannot be read\n";
        return kFailed;
    }
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(driver.data());
    std::u16string config = info->pConfigFile ? reinterpret_cast<const char16_t*>(info->pConfigFile) : u"";
    if (config.empty() || GetFileAttributesW(reinterpret_cast<LPCWSTR>(config.c_str())) == INVALID_FILE_ATTRIBUTES) {
        c.err << "printhost options: the printer's interface library "
              << (config.empty() ? std::string("(none named)") : Quoted(config))
              << " is not installed, so \"" << printerName << "\" has no printing preferences to show\n";
        return kFailed;
    }
    return {};
}

// A run that stores the preferences holds them from reading to storing: a second run waits,
// then starts from what the first stored, so that neither change is lost.
Stop OptionsRun::LockPreferences() {
    if (request.settings.empty() && !request.load) return {};
    std::string error;
    auto waiting = [&] {
        c.err << "printhost options: waiting for another printhost run to store its preferences first\n";
    };
    if (!lock.Take(waiting, error)) {
        c.err << "printhost options: " << error << "; nothing is stored\n";
        return kFailed;
    }
    return {};
}

Stop OptionsRun::ReadCurrentPreferences() {
    LONG size = DocumentPropertiesW(nullptr, printer, name, nullptr, nullptr, 0);
    if (size <= 0) {
        c.err << "printhost options: the interface library of \"" << printerName
              << "\" answers no device mode (error " << GetLastError() << ")\n";
        return kFailed;
    }
    current.resize(static_cast<size_t>(size));
    result.resize(static_cast<size_t>(size));
    // The preferences start from the user's own device mode when one is stored (level 9).
    std::vector<BYTE> level9;
    DWORD level9Size = 0;
    GetPrinterW(printer, 9, nullptr, 0, &level9Size);
    if (level9Size >= sizeof(PRINTER_INFO_9W)) {
        level9.resize(level9Size);
        if (!GetPrinterW(printer, 9, level9.data(), level9Size, &level9Size)) level9.clear();
    }
    DEVMODEW* stored = level9.empty() ? nullptr : reinterpret_cast<PRINTER_INFO_9W*>(level9.data())->pDevMode;
    if (DocumentPropertiesW(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(current.data()), stored,
                            stored ? DM_IN_BUFFER | DM_OUT_BUFFER : DM_OUT_BUFFER) != IDOK) {
        c.err << "printhost options: the current preferences of \"" << printerName << "\" cannot be read (error "
              << GetLastError() << ")\n";
        return kFailed;
    }
    return {};
}

Stop OptionsRun::PrepareSettingsFiles() {
    for (auto [named, file] : {std::pair{&request.load, &loadFile}, std::pair{&request.save, &saveFile}}) {
        std::string error;
        if (*named && !file->Resolve(**named, error)) return UsageError(c, command, error);
    }
    if (request.save) {
        if (const std::string problem = SaveNameProblem(*request.save, saveFile); !problem.empty()) {
            c.err << "printhost options: the settings cannot be saved as \"" << *request.save << "\": " << problem
                  << "\n";
            return kFailed;
        }
    }
    if (request.save) {
        std::string error;
        if (!saveFile.PrepareSave(error)) {
            c.err << "printhost options: the settings cannot be saved as \"" << *request.save << "\": " << error << "\n";
            return kFailed;
        }
    }
    if (request.load) {
        std::string error;
        if (int code = loadFile.PrepareLoad(error); code != kOk) {
            c.err << "printhost options: the settings file \"" << *request.load << "\" " << error << "\n";
            return code;
        }
    }
    changes = !wanted.empty() || request.load;
    // Without any option the command shows the current settings.
    showCurrent = !changes && !request.list && !request.save && request.pictures.empty();
    return {};
}

// Opens the sheet as an application's Preferences button would; the scripted user acts on it
// when it shows.
void OptionsRun::ShowSheet() {
    user.emplace([this](const std::string& m) {
        if (!pictures || !pictures->Claim(m)) failures.push_back(m);
    });
    if (!request.pictures.empty()) pictures = std::make_unique<SheetPictures>(*user, request.pictures, request.all);
    user->WhenDialogOpens(
        platform::comctl::kPropertySheetTemplateId, [this](HWND sheet) { ActOnSheet(sheet); }, 0);
    answer = DocumentPropertiesW(nullptr, printer, name, reinterpret_cast<DEVMODEW*>(result.data()),
                                 reinterpret_cast<DEVMODEW*>(current.data()),
                                 DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER);
}

void OptionsRun::ActOnSheet(HWND sheet) {
    shown = true;
    std::vector<Setting> settings = ReadSheet(*user, sheet);
    if (request.list || showCurrent) PrintSettings(c.out, settings, request.list);
    LoadAndChange(sheet, settings);
    if (refusals.empty() && !saveFile.MachinePath().empty()) {
        std::string error;
        if (!RunSettingsFileButton(*user, sheet, kSaveSettingsButton, platform::user::PathDialog::SaveFile,
                                   saveFile.MachinePath(), *request.save, error))
            refusals.push_back(error);
        else
            saved = true;
    }
    // The pictures show the pages as the changes left them.
    if (refusals.empty() && pictures) {
        std::string error;
        if (!pictures->Take(sheet, error)) refusals.push_back(error);
    }
    if (!refusals.empty() || !changes) {
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
        return;
    }
    PressOk(sheet);
}

// The settings file loaded, then the -o changes made in their order, until one is refused.
// Each change is checked against the pages as the changes before it left them, as a person
// setting them one after another sees them: a choice or a range that an earlier change
// opened (another paper's cut choices, the message window's positions on the small window)
// is there for the next.
void OptionsRun::LoadAndChange(HWND sheet, std::vector<Setting>& settings) {
    if (!loadFile.MachinePath().empty()) {
        std::string error;
        if (RunSettingsFileButton(*user, sheet, kLoadSettingsButton, platform::user::PathDialog::OpenFile,
                                  loadFile.MachinePath(), *request.load, error))
            settings = ReadSheet(*user, sheet);  // the pages show the loaded values
        else
            refusals.push_back(error);
    }
    bool changed = false;
    for (const auto& [key, value] : wanted) {
        if (!refusals.empty()) break;
        if (changed) settings = ReadSheet(*user, sheet);  // the pages as the earlier changes left them
        changed = true;
        auto found = Named(settings, key);
        std::string error;
        if (found.empty()) {
            error = "no setting is named " + Quoted(key) + "; \"printhost options --list\" shows them";
        } else if (found.size() > 1) {
            ApplyShared(*user, sheet, found, key, value, error, printer);
        } else {
            Apply(*user, sheet, *found[0], value, error, printer);
        }
        if (!error.empty()) {
            refusals.push_back(error);
            break;
        }
    }
}

// OK: the pages check what they hold; one that refuses says why in a message box and the
// sheet stays open.
void OptionsRun::PressOk(HWND sheet) {
    size_t boxes = user->MessageBoxes().size();
    user->AnswerNextMessageBox(IDOK);
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    user->Pump();
    if (PropSheet_GetCurrentPageHwnd(sheet) != nullptr) {
        std::string message = "the printer's pages did not accept the settings";
        if (user->MessageBoxes().size() > boxes) message += ": " + Utf8(user->MessageBoxes().back().second);
        refusals.push_back(message);
        PropSheet_PressButton(sheet, PSBTN_CANCEL);
    }
}

// The loader's error in words.
std::string LoadErrorText(DWORD error) {
    const std::string code = "error " + std::to_string(error);
    switch (error) {
    case ERROR_BAD_EXE_FORMAT: return code + ": it is not a library this system can load";
    case ERROR_MOD_NOT_FOUND: return code + ": it is not there";
    case ERROR_DLL_INIT_FAILED: return code + ": it refused to start";
    default: return code;
    }
}

// Why the printer's sheet did not show, as far as it can be told from outside its pages: an
// interface library that cannot be loaded, with the loader's error; else what is left.
std::string SheetFailureCause(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(std::max<DWORD>(needed, sizeof(DRIVER_INFO_2W)));
    if (GetPrinterDriverW(printer, nullptr, 2, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
        const LPCWSTR config = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data())->pConfigFile;
        if (HMODULE library = config ? LoadLibraryW(config) : nullptr) {
            FreeLibrary(library);
        } else if (config) {
            return "the library " + Quoted(std::u16string(platform::WideView(config))) + " cannot be loaded (" +
                   LoadErrorText(GetLastError()) + "); install the package again";
        }
    }
    return "a sheet fails when the printer's description lists a page the library does not have";
}

int OptionsRun::Report() {
    for (const auto& r : refusals) c.err << "printhost options: " << r << "\n";
    if (pictures) {
        for (const auto& file : pictures->Written()) c.out << "Wrote " << file.string() << "\n";
        for (const auto& problem : pictures->Problems()) c.err << "printhost options: " << problem << "\n";
        if (!pictures->Problems().empty()) code = kFailed;
    }
    if (!shown) {
        const DWORD error = GetLastError();
        c.err << "printhost options: the interface library of \"" << printerName
              << "\" did not show its property sheet (it answered " << answer << ", error " << error
              << "): " << SheetFailureCause(printer) << "\n";
        return kFailed;
    }
    if (!failures.empty()) {
        for (const auto& f : failures) c.err << "printhost options: " << f << "\n";
        return kFailed;
    }
    if (!refusals.empty()) return kFailed;
    if (Stop stop = ReportSave()) return *stop;
    if (!changes) return code;
    return Store();
}

// The file the main page saved, copied out to the user's file when it was named on this computer.
Stop OptionsRun::ReportSave() {
    if (!saved) return {};
    std::string why;
    if (!saveFile.FinishSave(why)) {
        c.err << "printhost options: the settings could not be saved as \"" << *request.save << "\": " << why
              << "\n";
        return kFailed;
    }
    c.out << "Saved the settings of \"" << printerName << "\" as \"" << *request.save << "\"";
    if (!saveFile.FoldedFrom().empty()) c.out << " (the machine's " << Utf8(saveFile.MachinePath()) << ")";
    c.out << "\n";
    // The pages show a waiting sheet's split settings until it prints, and saved those.
    if (ReadWaitingSheet(printer).waits)
        c.out << "A split-screen sheet waits, and the pages show its pictures, order, interpolation and margins until "
                 "it prints: the file holds those, not your own split-screen settings (save again once the sheet has "
                 "printed to keep yours)\n";
    return {};
}

// The values of a loaded settings file that the load replaced with ones the printer takes
// (a copies count past the model's range, an interpolation it has no choice of ...): one line
// each, naming the file's value and the one stored, "" when none was replaced.
std::string ReplacedLoadedValues(const std::u16string& file, const std::vector<BYTE>& stored, HANDLE printer) {
    if (stored.size() < sizeof(DriverDevMode)) return "";
    const auto& d = *reinterpret_cast<const DriverDevMode*>(stored.data());
    const DevModePrivate& p = d.priv;
    const struct {
        const char16_t* key;
        long value;        // as stored
        FeatureId choice;  // the feature whose option labels name the value; 0: a number
    } kept[] = {
        {u"main_copies", d.dm.dmCopies, 0},
        {u"main_scaling", p.main_scaling, 0},
        {u"main_enlarge", p.main_enlarge, 0},
        {u"main_interpolation", p.main_interpolation, FEATURE_INTERPOLATION},
        {u"main_screenorder", p.main_screenorder, FEATURE_SCREEN_ORDER},
        {u"adj_gamma", p.adj_gamma, FEATURE_GAMMA},
        {u"adj_tone", p.adj_tone, 0},
        {u"adj_dark", p.adj_dark, 0},
        {u"adj_light", p.adj_light, 0},
        {u"adj_sharpness", p.adj_sharpness, 0},
        {u"adv_freesize", p.adv_freesize, 0},
        {u"msg_horizontal", p.msg_horizontal, 0},
        {u"msg_vertical", p.msg_vertical, 0},
    };
    PrinterDescription* description = LoadPrinterDescription(printer);
    std::string words;
    for (const auto& k : kept) {
        WCHAR text[32] = {};
        if (!GetPrivateProfileStringW(u"SETTING", k.key, u"", text, 32, file.c_str()) || !text[0]) continue;
        const std::string given = Utf8(text);
        long value = 0;
        const auto [end, ec] = std::from_chars(given.data(), given.data() + given.size(), value);
        if (ec == std::errc() && end == given.data() + given.size() && value == k.value) continue;
        std::string now = std::to_string(k.value);
        if (const OptionNode* option = description && k.choice ? GetFirstOption(description, k.choice) : nullptr) {
            for (; option; option = NextOption(option))
                if (OptionU16(option, OPT_CHOICE_VALUE) == k.value) now += " (\"" + Utf8(OptionName(option)) + "\")";
        }
        words += "The file's " + Utf8(k.key) + "=" + given + " is not a value the printer takes: " + now +
                 " is stored instead\n";
    }
    if (description) FreeDescription(description);
    return words;
}

// The device mode the sheet answered becomes the user's own of the printer.
int OptionsRun::Store() {
    if (answer != IDOK) {
        c.err << "printhost options: the preferences were not confirmed; nothing is stored\n";
        return kFailed;
    }
    if (!StoreUserDevmode(printer, result)) {
        const DWORD error = GetLastError();
        c.err << "printhost options: the preferences could not be stored"
              << (IsDiskFull(error) ? ": " + NoSpaceWords(platform::MachineRoot()) : " (error " + std::to_string(error) + ")")
              << "\n";
        return kFailed;
    }
    if (request.load) c.out << "Loaded the settings file \"" << *request.load << "\"\n";
    c.out << "Stored "
          << (wanted.empty() ? std::string("the loaded settings")
                             : std::to_string(wanted.size()) + (wanted.size() == 1 ? " setting" : " settings"))
          << " as your printing preferences of \"" << printerName << "\"\n";
    // The file's values the load did not keep as they were (-o changes after it are the user's).
    if (request.load && wanted.empty()) c.out << ReplacedLoadedValues(loadFile.MachinePath(), result, printer);
    // The pages showed the waiting sheet's split settings, which the stored ones do not change.
    if (request.load && ReadWaitingSheet(printer).waits)
        c.out << "A split-screen sheet waits, and the pages show its pictures, order, interpolation and margins "
                 "until it prints: the loaded split-screen settings are stored and show once the waiting "
                 "split-screen sheet is printed\n";
    return code;
}

int Options(Context& c, const OptionsRequest& request) {
    OptionsRun run(c, request);
    if (Stop stop = run.ReadChanges()) return *stop;
    if (Stop stop = run.OpenPrinter()) return *stop;
    if (Stop stop = run.CheckInterfaceLibrary()) return *stop;
    if (Stop stop = run.LockPreferences()) return *stop;
    if (Stop stop = run.ReadCurrentPreferences()) return *stop;
    if (Stop stop = run.PrepareSettingsFiles()) return *stop;
    run.ShowSheet();
    return run.Report();
}

}  // namespace

void RegisterOptionsCommand(CLI::App& app, Program& program) {
    auto* command = app.add_subcommand(
        "options",
        "show or change a printer's printing preferences through its own property pages");
    command->footer(
        "The printer's document property sheet is opened as an application's Preferences\n"
        "button would open it. Without options the command prints the current settings;\n"
        "--list prints every page's settings with their values and choices or ranges. Each\n"
        "-o NAME=VALUE changes one setting through the page's own control (NAME as --list\n"
        "shows it, its first words, or PAGE/NAME; a label on several pages is changed once\n"
        "when they are one setting), then OK is pressed and the result becomes your default\n"
        "device mode of the printer, which \"printhost print\" starts from. A value outside\n"
        "the choices or range --list shows, or one a page refuses, is reported and nothing\n"
        "is stored.\n"
        "--load FILE.KTF loads a settings file through the main page before the -o changes;\n"
        "--save FILE.KTF saves the settings through it after them (FILE: a Windows path of\n"
        "the machine, or a file of this computer). A settings file keeps the main page's\n"
        "settings, gamma, tone, darkness, lightness, sharpness, the message and setting lock\n"
        "choices (and the advanced ones when asked); a load resets the others to the\n"
        "printer's defaults: lamination, colour balance, hue, saturation, print adjust ...\n"
        "--picture DIR writes each page as the\n"
        "window layer draws it, after the changes, to DIR/TITLE.png; with --all also each\n"
        "child dialog a page chooses and the main page's printer information and about\n"
        "dialogs.");
    auto request = std::make_shared<OptionsRequest>();
    command->add_option("--printer", request->printer, "the printer (default: the default printer)")->type_name("NAME");
    command->add_flag("--list", request->list, "list every setting with its value and choices");
    command->add_option("-o", request->settings, "change one setting (repeatable)")->type_name("NAME=VALUE");
    command->add_option("--load", request->load, "load a settings file (.KTF) first, as the main page's Load button")
        ->type_name("FILE");
    command->add_option("--save", request->save,
                        "save the settings (.KTF) last, as the main page's Save button (lamination and colour "
                        "balance are not kept: a load resets them)")
        ->type_name("FILE");
    command->add_option("--picture", request->pictures, "write a PNG picture of each page into DIR")->type_name("DIR");
    command->add_flag("--all", request->all, "with --picture: also the child dialogs and the main page's dialogs");
    // Showing the preferences only reads the machine; a change, a load or a save writes it.
    program.Bind(command, Needs::MachineToRead, [request](Context& c) {
        const bool writes = !request->settings.empty() || request->load || request->save;
        if (int code = writes ? CheckMachine(c.machine, "options", c.err) : kOk; code != kOk) return code;
        return Options(c, *request);
    });
}

}  // namespace printhost
