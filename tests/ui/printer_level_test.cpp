// The spooler's printer-level calls of RT310VEUI.DLL: the driver and printer events that
// remove the package's key and files, job admission with its message, the upgrade that
// forgets clashing user forms, and the printer properties.
#include <filesystem>
#include <vector>

#include "ui_fixture.h"

namespace ui_test {
namespace {

using DriverEventFn = BOOL(WINAPI*)(DWORD, DWORD, LPBYTE, LPARAM);
using PrinterEventFn = BOOL(WINAPI*)(LPWSTR, int, DWORD, LPARAM);
using QueryPrintFn = BOOL(WINAPI*)(PDEVQUERYPRINT_INFO);
using UpgradeFn = BOOL(WINAPI*)(DWORD, LPBYTE);
using testing_support::DescriptionBuilder;

// Parent of the per-product keys under HKEY_LOCAL_MACHINE that the driver event is expected to
// remove.
constexpr const char16_t* kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Opens the subkey read-only and closes it at once; any failure to open counts as absent.
bool KeyExists(const char16_t* name) {
    std::u16string path = std::u16string(kUninstallKey) + u"\\" + name;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// RegCreateKeyExW also opens a key that already exists, so the loop below can call this for every
// case.
void CreateKey(const char16_t* name) {
    std::u16string path = std::u16string(kUninstallKey) + u"\\" + name;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

class PrinterLevelTest : public UiLibraryTest {
protected:
    // Checks the host file that machine.Host gives for a path on the test machine.
    bool Exists(const std::string& windowsPath) { return std::filesystem::exists(machine.Host(windowsPath)); }

    // The message of string `id` of the installed resource library.
    std::u16string ResourceString(UINT id) {
        // Loaded and freed on every call. If the library or the string is missing, the zero-filled
        // buffer yields an empty string, and longer messages are cut to 255 characters.
        HMODULE resources = LoadLibraryW(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VERES.DLL");
        EXPECT_NE(resources, nullptr);
        WCHAR text[256] = {};
        if (resources) {
            LoadStringW(resources, id, text, 256);
            FreeLibrary(resources);
        }
        return text;
    }

    // The first call only asks for the size; the buffer gets one spare byte so it is never empty.
    bool HasForm(const std::u16string& name, DWORD flags) {
        DWORD needed = 0, count = 0;
        EnumFormsW(Printer(), 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed + 1, 0);
        EXPECT_TRUE(EnumFormsW(Printer(), 1, buffer.data(), needed, &needed, &count));
        const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            if (forms[i].pName && name == forms[i].pName && forms[i].Flags == flags) return true;
        return false;
    }
    void AddUserForm(const char16_t* name) {
        FORM_INFO_1W form{};
        form.Flags = FORM_USER;
        form.pName = const_cast<LPWSTR>(name);
        // Sizes are in thousandths of a millimetre, so the form is 100 by 150 millimetres.
        form.Size = {100000, 150000};
        form.ImageableArea = {0, 0, 100000, 150000};
        ASSERT_TRUE(AddFormW(Printer(), 1, reinterpret_cast<LPBYTE>(&form))) << GetLastError();
    }
    std::u16string FirstPaperName() {
        PrinterDescription* d = LoadDescriptionFile(kDescriptionPath);
        EXPECT_NE(d, nullptr);
        // Empty when the description fails to load, after the expectation above has already
        // failed.
        std::u16string name = d ? OptionName(GetFirstOption(d, FEATURE_PAPER)) : u"";
        FreeDescription(d);
        return name;
    }
    // A silent document properties call: builds a context, which adds the driver's forms.
    void SilentContext() {
        auto sheets = Export<LONG(WINAPI*)(PPROPSHEETUI_INFO, LPARAM)>("DrvDocumentPropertySheets");
        DriverDevMode out{};
        DOCUMENTPROPERTYHEADER header{sizeof header, 0, Printer(), const_cast<LPWSTR>(kPrinter), nullptr, &out.dm,
                                      sizeof out, DM_COPY};
        // A null sheet-info pointer makes the call silent; it must return 1 without showing a
        // sheet.
        ASSERT_EQ(sheets(nullptr, reinterpret_cast<LPARAM>(&header)), 1);
    }
};

TEST_F(PrinterLevelTest, DriverDeletionRemovesTheUninstallKeyAndTheModelsTemporaryFiles) {
    ASSERT_TRUE(KeyExists(u"Qelo RT-310 Series Printer Driver")) << "the installer writes it";
    // A second model's key checks that deletion removes only this model's key.
    CreateKey(u"Qelo RT-300 Series Printer Driver");
    machine.WriteFile("C:\\Windows\\Temp\\RT310VEPREV.ini", "x");
    machine.WriteFile(std::string(kDriverFolder) + "RT310VEJI.TMP", "x");
    auto driverEvent = Export<DriverEventFn>("DrvDriverEvent");
    ASSERT_NE(driverEvent, nullptr);

    EXPECT_TRUE(driverEvent(DRIVER_EVENT_INITIALIZE, 1, nullptr, 0));
    EXPECT_TRUE(KeyExists(u"Qelo RT-310 Series Printer Driver")) << "initialisation deletes nothing";
    EXPECT_TRUE(Exists("C:\\Windows\\Temp\\RT310VEPREV.ini"));

    EXPECT_TRUE(driverEvent(DRIVER_EVENT_DELETE, 1, nullptr, 0));
    EXPECT_FALSE(KeyExists(u"Qelo RT-310 Series Printer Driver"));
    EXPECT_TRUE(KeyExists(u"Qelo RT-300 Series Printer Driver")) << "another model's key stays";
    EXPECT_FALSE(Exists("C:\\Windows\\Temp\\RT310VEPREV.ini"));
    EXPECT_FALSE(Exists(std::string(kDriverFolder) + "RT310VEJI.TMP"));
    EXPECT_TRUE(driverEvent(DRIVER_EVENT_DELETE, 1, nullptr, 0)) << "nothing left to delete";
}

// One copy of the library under another file name, and whether its deletion event removes the
// model's key and files.
struct LibraryNameCase {
    const char* name;
    const char* folder;
    const char* file;
    // The folder and the file joined, as the wide path that LoadLibraryW takes.
    const char16_t* path;
    bool deletes;  // the model's key and files go
};

TEST_F(PrinterLevelTest, ModelCodeComesFromTheLibrarysFileName) {
    const LibraryNameCase cases[] = {
        {"lower case name", "C:\\Lower\\", "rt310veui.dll", u"C:\\Lower\\rt310veui.dll", true},
        {"name shorter than the suffix", "C:\\Short\\", "I.DLL", u"C:\\Short\\I.DLL", false},
        {"name of the suffix alone", "C:\\Bare\\", "UI.DLL", u"C:\\Bare\\UI.DLL", false},
    };
    for (const auto& c : cases) {
        // An earlier case may have removed the key and files, so they are made again before the
        // copy is loaded.
        CreateKey(u"Qelo RT-310 Series Printer Driver");
        machine.WriteFile("C:\\Windows\\Temp\\RT310VEPREV.ini", "x");
        // Files named as if the model code were empty; every case expects them to stay.
        machine.WriteFile("C:\\Windows\\Temp\\PREV.ini", "x");
        machine.WriteFile(std::string(c.folder) + "JI.TMP", "x");
        machine.WriteFile(std::string(c.folder) + "rt310veJI.TMP", "x");
        std::error_code ec;
        // Each case copies into its own folder, because copy_file fails on an existing target.
        std::filesystem::copy_file(machine.Host(std::string(kDriverFolder) + "RT310VEUI.DLL"),
                                   machine.Host(std::string(c.folder) + c.file), ec);
        ASSERT_FALSE(ec) << c.name;
        // Loading the copy by its own path gives the library that file name to take its model code
        // from.
        HMODULE copy = LoadLibraryW(c.path);
        ASSERT_NE(copy, nullptr) << c.name;
        auto driverEvent = reinterpret_cast<DriverEventFn>(GetProcAddress(copy, "DrvDriverEvent"));
        ASSERT_NE(driverEvent, nullptr);
        EXPECT_TRUE(driverEvent(DRIVER_EVENT_DELETE, 1, nullptr, 0)) << c.name;
        FreeLibrary(copy);
        // "rt310veui.dll" must delete just as the installed name does, so the case of the code
        // does not matter. "I.DLL", which is shorter than "UI.DLL", and "UI.DLL" itself must
        // delete nothing.
        EXPECT_EQ(!KeyExists(u"Qelo RT-310 Series Printer Driver"), c.deletes) << c.name;
        EXPECT_EQ(!Exists("C:\\Windows\\Temp\\RT310VEPREV.ini"), c.deletes) << c.name;
        EXPECT_EQ(!Exists(std::string(c.folder) + "rt310veJI.TMP"), c.deletes) << c.name;
        EXPECT_TRUE(Exists("C:\\Windows\\Temp\\PREV.ini")) << c.name;
        EXPECT_TRUE(Exists(std::string(c.folder) + "JI.TMP")) << c.name;
    }
}

TEST_F(PrinterLevelTest, PrinterDeletionRemovesItsThumbnail) {
    const std::string thumbnail = std::string(kDriverFolder) + "RT310VE.PRV";
    machine.WriteFile(thumbnail, "thumbnail");
    auto printerEvent = Export<PrinterEventFn>("DrvPrinterEvent");
    ASSERT_NE(printerEvent, nullptr);
    // Initialisation, cache refresh, added connection and the unlisted event 42 all succeed and
    // leave the thumbnail in place.
    for (int other : {PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_CACHE_REFRESH, PRINTER_EVENT_ADD_CONNECTION, 42})
        EXPECT_TRUE(printerEvent(const_cast<LPWSTR>(kPrinter), other, 0, 0)) << other;
    EXPECT_TRUE(Exists(thumbnail));
    // Deleting a printer of another name succeeds but leaves this printer's thumbnail.
    EXPECT_TRUE(printerEvent(const_cast<LPWSTR>(u"No such printer"), PRINTER_EVENT_DELETE, 0, 0));
    EXPECT_TRUE(Exists(thumbnail));
    LeakBaseline leaks;
    EXPECT_TRUE(printerEvent(const_cast<LPWSTR>(kPrinter), PRINTER_EVENT_DELETE, 0, 0));
    EXPECT_FALSE(Exists(thumbnail));
    EXPECT_TRUE(printerEvent(const_cast<LPWSTR>(kPrinter), PRINTER_EVENT_DELETE, 0, 0)) << "no file left";
    leaks.Expect();
}

TEST_F(PrinterLevelTest, JobAdmissionHoldsEveryJobWithADeviceMode) {
    auto query = Export<QueryPrintFn>("DevQueryPrintEx");
    ASSERT_NE(query, nullptr);
    // String 200 of the resource library is the message a held job gets.
    const std::u16string message = ResourceString(200);
    ASSERT_FALSE(message.empty());
    DriverDevMode dm = DefaultDevMode();
    struct Case {
        const char* name;
        bool withDevMode;
        bool withBuffer;
        DWORD size;
        BOOL result;
        std::u16string text;  // what the buffer holds afterwards
        DWORD needed;
    };
    // The buffer holds 300 '#' with a terminator at index 4, so a buffer the call never writes
    // reads back as these four characters.
    const std::u16string untouched(4, u'#');
    // Without a device mode the job is admitted and cchNeeded keeps kSentinel. With one, the job
    // is held and cchNeeded is the message length plus its terminator. A size of 1 leaves only the
    // terminator, a size of 5 the first four characters, and a null or zero-sized buffer is left
    // unwritten.
    const Case cases[] = {
        {"no device mode", false, true, 256, TRUE, untouched, kSentinel},
        {"room for the message", true, true, 256, FALSE, message, DWORD(message.size() + 1)},
        {"one character", true, true, 1, FALSE, u"", DWORD(message.size() + 1)},
        {"five characters", true, true, 5, FALSE, message.substr(0, 4), DWORD(message.size() + 1)},
        {"no buffer with a size", true, false, 256, FALSE, untouched, DWORD(message.size() + 1)},
        {"zero-sized buffer", true, true, 0, FALSE, untouched, DWORD(message.size() + 1)},
    };
    for (const auto& c : cases) {
        std::vector<WCHAR> buffer(300, u'#');
        buffer[4] = 0;
        DEVQUERYPRINT_INFO info{sizeof info, 1, Printer(), c.withDevMode ? &dm.dm : nullptr,
                                c.withBuffer ? buffer.data() : nullptr, c.size, kSentinel};
        EXPECT_EQ(query(&info), c.result) << c.name;
        EXPECT_EQ(std::u16string(buffer.data()), c.text) << c.name;
        EXPECT_EQ(info.cchNeeded, c.needed) << c.name;
        // The element at index size must still be '#'. Size 4 is excluded because index 4 is the
        // preset terminator, and for a zero size index 0 also shows that nothing was written.
        if (c.withBuffer && c.size != 4) {
            EXPECT_EQ(buffer[c.size], u'#') << c.name << ": nothing past the buffer";
        }
    }
}

TEST_F(PrinterLevelTest, JobAdmissionWithoutADescriptionGivesItsOwnMessage) {
    machine.WriteFile(std::string(kDriverFolder) + "RT310VE.DAT", "broken");
    auto query = Export<QueryPrintFn>("DevQueryPrintEx");
    DriverDevMode dm{};
    dm.dm.dmSize = 220;
    WCHAR text[256] = {};
    DEVQUERYPRINT_INFO info{sizeof info, 1, Printer(), &dm.dm, text, 256, 0};
    LeakBaseline leaks;
    EXPECT_FALSE(query(&info));
    // Without a description the call gives string 215 instead of string 200.
    EXPECT_EQ(std::u16string(text), ResourceString(215));
    leaks.Expect();
}

TEST_F(PrinterLevelTest, UpgradeForgetsUserFormsNamedLikeADriverPaper) {
    auto upgrade = Export<UpgradeFn>("DrvUpgradePrinter");
    ASSERT_NE(upgrade, nullptr);
    // Named like the description's first paper, so the user form clashes with the driver's form.
    const std::u16string paper = FirstPaperName();
    AddUserForm(paper.c_str());
    // With Forms at 2, the upgrade removes the clashing user form and resets Forms to 0. With
    // Forms at 0, a later test expects nothing removed.
    SetPrinterDword(u"Forms", 2);
    DRIVER_UPGRADE_INFO_1 info{const_cast<LPWSTR>(kPrinter), nullptr};
    EXPECT_TRUE(upgrade(1, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_FALSE(HasForm(paper, FORM_USER));
    DWORD forms = kSentinel;
    EXPECT_TRUE(ReadPrinterDword(u"Forms", forms));
    EXPECT_EQ(forms, 0u);

    // The next context adds the driver's own form again.
    SilentContext();
    // The silent context adds the paper as a printer form and sets Forms back to 2.
    EXPECT_TRUE(HasForm(paper, FORM_PRINTER));
    EXPECT_TRUE(ReadPrinterDword(u"Forms", forms));
    EXPECT_EQ(forms, 2u);
}

TEST_F(PrinterLevelTest, UpgradeKeepsAUserFormWhoseNameDiffersInCase) {
    auto upgrade = Export<UpgradeFn>("DrvUpgradePrinter");
    std::u16string otherCase = FirstPaperName();
    // Swaps the case of each ASCII letter and leaves other characters, so a name such as "Card
    // 5x7" becomes "cARD 5X7".
    for (auto& ch : otherCase) ch = (ch >= u'a' && ch <= u'z') ? ch - 32 : (ch >= u'A' && ch <= u'Z') ? ch + 32 : ch;
    ASSERT_NE(otherCase, FirstPaperName()) << "the paper's name needs letters";
    AddUserForm(otherCase.c_str());
    SetPrinterDword(u"Forms", 2);
    DRIVER_UPGRADE_INFO_1 info{const_cast<LPWSTR>(kPrinter), nullptr};
    EXPECT_TRUE(upgrade(1, reinterpret_cast<LPBYTE>(&info)));
    // Form names match with their case, so both the user form and the Forms value stay.
    EXPECT_TRUE(HasForm(otherCase, FORM_USER));
    DWORD forms = 0;
    EXPECT_TRUE(ReadPrinterDword(u"Forms", forms));
    EXPECT_EQ(forms, 2u);
}

TEST_F(PrinterLevelTest, UpgradeWithoutTheDriversFormsDeletesNothing) {
    auto upgrade = Export<UpgradeFn>("DrvUpgradePrinter");
    const std::u16string paper = FirstPaperName();
    AddUserForm(paper.c_str());
    SetPrinterDword(u"Forms", 0);
    DRIVER_UPGRADE_INFO_1 info{const_cast<LPWSTR>(kPrinter), nullptr};
    EXPECT_TRUE(upgrade(1, reinterpret_cast<LPBYTE>(&info)));
    EXPECT_TRUE(HasForm(paper, FORM_USER));
}

TEST_F(PrinterLevelTest, UpgradeRefusesBadRequests) {
    auto upgrade = Export<UpgradeFn>("DrvUpgradePrinter");
    DRIVER_UPGRADE_INFO_1 good{const_cast<LPWSTR>(kPrinter), nullptr};
    DRIVER_UPGRADE_INFO_1 unknown{const_cast<LPWSTR>(u"No such printer"), nullptr};
    DRIVER_UPGRADE_INFO_1 unnamed{nullptr, nullptr};
    struct Case {
        const char* name;
        DWORD level;
        DRIVER_UPGRADE_INFO_1* info;
    };
    const Case cases[] = {{"level 2", 2, &good}, {"no information", 1, nullptr}, {"unknown printer", 1, &unknown},
                          {"no printer name", 1, &unnamed}};
    for (const auto& c : cases) {
        // The sentinel shows that the upgrade itself sets ERROR_INVALID_PARAMETER on each refusal.
        SetLastError(kSentinel);
        EXPECT_FALSE(upgrade(c.level, reinterpret_cast<LPBYTE>(c.info))) << c.name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.name;
    }
}

TEST_F(PrinterLevelTest, UpgradeWithAnUnloadableDescriptionDoesNothing) {
    machine.WriteFile(std::string(kDriverFolder) + "RT310VE.DAT", "broken");
    auto upgrade = Export<UpgradeFn>("DrvUpgradePrinter");
    DRIVER_UPGRADE_INFO_1 info{const_cast<LPWSTR>(kPrinter), nullptr};
    SetPrinterDword(u"Forms", 2);
    // With an unloadable description the upgrade still succeeds but leaves Forms at 2.
    EXPECT_TRUE(upgrade(1, reinterpret_cast<LPBYTE>(&info)));
    DWORD forms = 0;
    EXPECT_TRUE(ReadPrinterDword(u"Forms", forms));
    EXPECT_EQ(forms, 2u);
}

}  // namespace
}  // namespace ui_test
