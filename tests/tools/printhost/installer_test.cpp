// The installer stand-in: what a fresh install puts on the machine.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "installer/installer.h"
#include "installer/library_calls.h"
#include "platform/text.h"
#include "standin_image.h"
#include "temp_machine.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

// Driver folder path in the machine's form, with a trailing backslash so a file name can be
// appended directly; ReadFile and Host take paths written this way.
constexpr const char* kDriverDir = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// Helpers that build a fake build folder, install it on the fixture's machine and open the printer
// that the install creates.
class InstallerTest : public testing_support::MachineTest {
protected:
    // A build folder with the deliverables, the model's files and a helper library; the
    // libraries and programs are loadable images, each followed by its own text.
    fs::path FakeBuild(bool withStatusMonitor = true) {
        // The fake build sits under the machine's root. Its model and helpers subfolders hold the
        // model's files and the helper library.
        fs::path bin = machine.root() / "fake-build" / "bin";
        fs::create_directories(bin / "model");
        fs::create_directories(bin / "helpers");
        // Each file's text is "built " plus its own name, so a test can tell which source file
        // ended up under which installed name.
        for (const char* name : {"RT310VE.DLL", "RT310VEUI.DLL", "RT310VECMND.DLL", "RT310VEpsm.dll", "rt310veuninst.exe"})
            Write(bin / name, Image(std::string("built ") + name));
        // Leaving the monitor out lets a test check that a later install adds it, and that a
        // required-file list can name it as missing.
        if (withStatusMonitor) Write(bin / "RT310VEsm.exe", Image("built monitor"));
        // The model files are plain text, not images; the load checks in
        // RefusesALibraryOrProgramThatCannotBeLoaded touch only libraries and programs.
        Write(bin / "model" / "RT310VE.DAT", "description");
        Write(bin / "model" / "RT310VE.DSG", "[VERSION]\n");
        Write(bin / "helpers" / "RT310VEVMRQ.DLL", Image("resize"));
        // A file outside the package; CopiesTheBuiltFilesUnderTheirInstalledNames expects it not
        // to be copied.
        Write(bin / "unrelated.txt", "not part of the package");
        return bin;
    }
    static std::string Image(const std::string& text) { return printhost_test::StandInImage() + text; }
    static void Write(const fs::path& path, const std::string& bytes) {
        // Binary mode keeps the image bytes unchanged. The temporary stream is closed at the end
        // of the statement, before anything reads the file.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Installs model RT310VE and discards the log. A failure is recorded with the installer's
    // message and also returned, so callers can ASSERT on it.
    bool Install(const fs::path& bin) {
        std::ostringstream log;
        std::string error;
        bool ok = installer::Install({bin, "RT310VE"}, log, error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    // Opens "RT-310 Series" with all access. After a recorded failure the handle may be null;
    // callers close it with ClosePrinter.
    HANDLE OpenInstalled() {
        HANDLE h = nullptr;
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        EXPECT_TRUE(OpenPrinterW(u"RT-310 Series", &h, &all));
        return h;
    }
};

// The monitor was written as "built monitor", so its expected text differs from the "built <name>"
// pattern the other files follow.
TEST_F(InstallerTest, CopiesTheBuiltFilesUnderTheirInstalledNames) {
    ASSERT_TRUE(Install(FakeBuild()));
    for (const char* name : {"RT310VE.DLL", "RT310VEUI.DLL", "RT310VECMND.DLL", "RT310VEpsm.dll", "RT310VEsm.exe",
                             "rt310veuninst.exe"})
        EXPECT_EQ(machine.ReadFile(std::string(kDriverDir) + name), Image(std::string("built ") + (std::string(name) == "RT310VEsm.exe" ? "monitor" : name)));
    EXPECT_EQ(machine.ReadFile(std::string(kDriverDir) + "RT310VE.DAT"), "description");
    // The helper library from helpers/ is installed flat into the driver folder, beside the
    // others.
    EXPECT_EQ(machine.ReadFile(std::string(kDriverDir) + "RT310VEVMRQ.DLL"), Image("resize"));
    EXPECT_FALSE(fs::exists(machine.Host(std::string(kDriverDir) + "unrelated.txt")));
}

TEST_F(InstallerTest, RegistersDriverWithItsFiles) {
    ASSERT_TRUE(Install(FakeBuild()));
    HANDLE h = OpenInstalled();
    DWORD needed = 0;
    // The first call, with no buffer, only reports the size level 3 needs in needed; the second
    // call fills a buffer of that size.
    GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, buffer.data(), needed, &needed));
    // The strings that info points to lie inside buffer itself, so buffer must outlive every use
    // of info.
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer.data());
    EXPECT_EQ(std::u16string(info->pName), u"Qelo RT-310 Series");
    EXPECT_EQ(std::u16string(info->pEnvironment), u"Windows x64");
    EXPECT_EQ(info->cVersion, 3u);
    EXPECT_EQ(std::u16string(info->pDriverPath), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DLL");
    EXPECT_EQ(std::u16string(info->pDataFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DAT");
    EXPECT_EQ(std::u16string(info->pConfigFile), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VEUI.DLL");
    EXPECT_EQ(std::u16string(info->pMonitorName), u"Qelo RT-310 Series Language Monitor");
    std::vector<std::u16string> dependents;
    // pDependentFiles is a run of null-terminated strings that ends with an empty one. The loop
    // steps past each string and its terminator until *p is that final null.
    for (const WCHAR* p = info->pDependentFiles; *p; p += platform::WideLength(p) + 1) dependents.push_back(p);
    EXPECT_NE(std::find(dependents.begin(), dependents.end(), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VECMND.DLL"),
              dependents.end());
    EXPECT_NE(std::find(dependents.begin(), dependents.end(), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DSG"),
              dependents.end());
    // The printer sits on USB001 with that driver.
    GetPrinterW(h, 2, nullptr, 0, &needed);
    // Same pattern for level 2: the size query above, then a buffer of that size filled here.
    std::vector<BYTE> printer(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, printer.data(), needed, &needed));
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(printer.data());
    EXPECT_EQ(std::u16string(p->pPortName), u"USB001");
    EXPECT_EQ(std::u16string(p->pDriverName), u"Qelo RT-310 Series");
    ClosePrinter(h);
}

// Checks each value the install writes: its size in bytes, its registry type and its value. Each
// is read into a 4-byte buffer.
TEST_F(InstallerTest, InitialPrinterDataHasTheReadersSizes) {
    ASSERT_TRUE(Install(FakeBuild()));
    HANDLE h = OpenInstalled();
    struct Case {
        const char16_t* name;
        DWORD size;
        DWORD type;
        uint32_t value;
    };
    const Case cases[] = {
        {u"PRINTER STATUS", 4, REG_DWORD, 0},       {u"IS USB PORT", 4, REG_DWORD, 1},
        {u"MOUNTED MEDIA ID", 1, REG_BINARY, 255},  {u"RIBBON REMAIN", 2, REG_BINARY, 0},
        {u"FIRMWARE VERSION", 2, REG_BINARY, 0x100}, {u"TOTAL PRINT", 4, REG_DWORD, 0},
        {u"TOTAL PRINT HEAD", 4, REG_DWORD, 0},     {u"PRT SETTING COPIES", 4, REG_DWORD, 1},
        {u"PRT SETTING ENLARGE", 1, REG_BINARY, 0}, {u"PRT SETTING GAMMASEL", 1, REG_BINARY, 0},
        {u"PRT SETTING TONE", 4, REG_DWORD, 0},     {u"PRT SETTING SHARPNESS", 4, REG_DWORD, 0},
        {u"PRT SETTING BORDER", 1, REG_BINARY, 0},  {u"debug", 4, REG_DWORD, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.name));
        // All bits are set beforehand; the mask below keeps only the bytes within the value's
        // size.
        uint32_t value = 0xFFFFFFFF;
        DWORD needed = 0, type = 0;
        ASSERT_EQ(GetPrinterDataW(h, c.name, &type, reinterpret_cast<BYTE*>(&value), 4, &needed),
                  static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(needed, c.size);
        EXPECT_EQ(type, c.type);
        // Only the low size bytes are compared. For example, at size 2 the mask is (1 << 16) - 1 =
        // 0xFFFF, so FIRMWARE VERSION must read 0x100 whatever lies above. Size 4 is special-cased
        // because shifting a 32-bit value by 32 is undefined.
        EXPECT_EQ(value & (c.size == 4 ? 0xFFFFFFFFu : (1u << (8 * c.size)) - 1), c.value);
    }
    // The device id is 8-bit text read with a size query first.
    DWORD needed = 0;
    // With a null buffer and size 0 the call returns ERROR_MORE_DATA and sets needed to the text's
    // full size.
    ASSERT_EQ(GetPrinterDataW(h, u"DEVICE ID", nullptr, nullptr, 0, &needed), static_cast<DWORD>(ERROR_MORE_DATA));
    std::string id(needed, '\0');
    ASSERT_EQ(GetPrinterDataW(h, u"DEVICE ID", nullptr, reinterpret_cast<BYTE*>(id.data()), needed, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    // c_str stops the comparison at the first null, so a terminator counted in needed does not
    // affect the check.
    EXPECT_EQ(id.c_str(), std::string("MFG:Qelo;MDL:RT-310 Series;CMD:PJL;CLS:PRINTER;"));
    ClosePrinter(h);
}

// Checks the three other things the install registers: the language monitor's key, the uninstall
// entry with its command line, and the INF in the driver store.
TEST_F(InstallerTest, RegistersMonitorPackageAndUninstallEntry) {
    ASSERT_TRUE(Install(FakeBuild()));
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "System\\CurrentControlSet\\Control\\Print\\Monitors\\Qelo RT-310 Series Language Monitor", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Qelo RT-310 Series Printer Driver", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    WCHAR text[260];
    // RegQueryValueExW takes the buffer size in bytes, which sizeof gives for the 260 wide
    // characters.
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(key, u"UninstallString", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"\"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\rt310veuninst.exe\" /U /R /310VE");
    RegCloseKey(key);
    // The driver store holds the model's INF in a folder of its own.
    bool found = false;
    // The store folder's name is not fixed; the check passes if any subfolder holds the model's
    // INF.
    for (auto& entry : fs::directory_iterator(machine.Host("C:\\Windows\\System32\\DriverStore\\FileRepository")))
        found = found || fs::exists(entry.path() / "RT310VE.inf");
    EXPECT_TRUE(found);
}

// Installs once without the monitor and sets a printer value as a peer would. It then adds the
// monitor to the build and installs again: the new file must arrive, the value must stay, and
// there must still be one printer.
TEST_F(InstallerTest, RepeatingKeepsThePeersValuesAndTakesNewFiles) {
    fs::path bin = FakeBuild(false);
    ASSERT_TRUE(Install(bin));
    EXPECT_FALSE(fs::exists(machine.Host(std::string(kDriverDir) + "RT310VEsm.exe")));
    HANDLE h = OpenInstalled();
    // A value unlike the install's initial 0 (see InitialPrinterDataHasTheReadersSizes), so an
    // overwrite by the second install would show.
    DWORD status = 262;
    ASSERT_EQ(SetPrinterDataW(h, u"PRINTER STATUS", REG_DWORD, reinterpret_cast<BYTE*>(&status), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
    ClosePrinter(h);
    Write(bin / "RT310VEsm.exe", Image("built monitor"));
    ASSERT_TRUE(Install(bin));
    EXPECT_EQ(machine.ReadFile(std::string(kDriverDir) + "RT310VEsm.exe"), Image("built monitor"));
    h = OpenInstalled();
    DWORD value = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataW(h, u"PRINTER STATUS", nullptr, reinterpret_cast<BYTE*>(&value), 4, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(value, 262u);
    ClosePrinter(h);
    DWORD count = 0;
    // The size query also sets count; after the filled call, a count of 1 shows the repeat made no
    // second printer.
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count));
    EXPECT_EQ(count, 1u);
}

// The same log and error are reused for both refusals; each is checked only for its own phrase.
TEST_F(InstallerTest, RefusesAMissingBuildOrModel) {
    std::ostringstream log;
    std::string error;
    EXPECT_FALSE(installer::Install({machine.root() / "nowhere", "RT310VE"}, log, error));
    EXPECT_NE(error.find("no build folder"), std::string::npos);
    EXPECT_FALSE(installer::Install({FakeBuild(), "XX999"}, log, error));
    EXPECT_NE(error.find("unknown model"), std::string::npos);
}

// A build lacking files it makes is refused before anything is installed, with every missing
// file named; the parts of the package found are said once.
TEST_F(InstallerTest, RefusesABuildLackingWhatItMakes) {
    // The build lacks both the monitor and the command library, and both are on the required list,
    // so the install must be refused with both named.
    fs::path bin = FakeBuild(false);
    fs::remove(bin / "RT310VECMND.DLL");
    std::ostringstream log;
    std::string error;
    installer::InstallOptions options{bin, "RT310VE", {"RT310VE.DLL", "RT310VECMND.DLL", "model/RT310VE.DAT", "RT310VEsm.exe"}};
    EXPECT_FALSE(installer::Install(options, log, error));
    EXPECT_NE(error.find("lacks RT310VECMND.DLL, RT310VEsm.exe;"), std::string::npos) << error;
    // After the refusal, neither the driver file nor any printer exists.
    EXPECT_FALSE(fs::exists(machine.Host(std::string(kDriverDir) + "RT310VE.DLL")));
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    EXPECT_EQ(count, 0u);

    // With only files that are present required, the install goes ahead. Its log lists the parts
    // built and those not yet built; RT310VERES.DLL is among the latter because the fake build
    // never makes it. The words "not built" must not appear.
    options.required = {"RT310VE.DLL", "model/RT310VE.DAT"};
    ASSERT_TRUE(installer::Install(options, log, error)) << error;
    std::string text = log.str();
    EXPECT_NE(text.find("  this build has RT310VE.DLL, RT310VEUI.DLL, RT310VEpsm.dll, rt310veuninst.exe; not part of it "
                        "yet: RT310VECMND.DLL, RT310VEsm.exe, RT310VERES.DLL\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("not built"), std::string::npos) << text;
}

// The removal as the package's uninstaller makes it, with the 8-bit calls, undoes the install.
TEST_F(InstallerTest, UninstallSequenceRemovesWhatWasInstalled) {
    // Replays the uninstaller's steps with the 8-bit calls, in this order: delete the printer,
    // then the driver with its files, the monitor, each driver-store package and the uninstall
    // key. At the end no printer is left.
    ASSERT_TRUE(Install(FakeBuild()));
    // Printers that use the driver, each opened with all access; none has jobs.
    DWORD needed = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> list(needed);
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, list.data(), needed, &needed, &count));
    ASSERT_EQ(count, 1u);
    auto* printers = reinterpret_cast<PRINTER_INFO_2A*>(list.data());
    ASSERT_STREQ(printers[0].pDriverName, "Qelo RT-310 Series");
    HANDLE h = nullptr;
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(printers[0].pPrinterName, &h, &all));
    DWORD jobs = 9;
    // jobs starts at 9, so a value the call leaves untouched fails the check; only a reported 0
    // passes.
    EXPECT_TRUE(EnumJobsA(h, 0, 1, 2, nullptr, 0, &needed, &jobs));
    EXPECT_EQ(jobs, 0u);
    ASSERT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
    // DPD_DELETE_ALL_FILES also removes the driver's files; two of them are checked right below.
    ASSERT_TRUE(DeletePrinterDriverExA(nullptr, "Windows x64", "Qelo RT-310 Series", DPD_DELETE_ALL_FILES, 0));
    EXPECT_FALSE(fs::exists(machine.Host(std::string(kDriverDir) + "RT310VE.DLL")));
    EXPECT_FALSE(fs::exists(machine.Host(std::string(kDriverDir) + "RT310VECMND.DLL")));
    ASSERT_TRUE(DeleteMonitorA(nullptr, "Windows x64", "Qelo RT-310 Series Language Monitor"));
    // Driver store: every folder holding the model's INF.
    int packages = 0;
    for (auto& entry : fs::directory_iterator(machine.Host("C:\\Windows\\System32\\DriverStore\\FileRepository"))) {
        if (!fs::exists(entry.path() / "RT310VE.inf")) continue;
        // Each package is deleted through its INF's machine path, built from the store folder's
        // name.
        std::string inf = "C:\\Windows\\System32\\DriverStore\\FileRepository\\" + entry.path().filename().string() +
                          "\\RT310VE.inf";
        EXPECT_EQ(DeletePrinterDriverPackageA(nullptr, inf.c_str(), nullptr), S_OK);
        ++packages;
    }
    EXPECT_EQ(packages, 1);
    HKEY uninstall = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                            KEY_ALL_ACCESS, &uninstall),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(uninstall, u"Qelo RT-310 Series Printer Driver"), ERROR_SUCCESS);
    RegCloseKey(uninstall);
    // Once everything is removed, even the size query succeeds and reports no printers.
    EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(count, 0u);
}

}  // namespace

namespace {

// Installing again while a process has an installed library open (the spooler keeps a
// printer's configuration library loaded) gives the folder a new file and leaves the open
// one as it was: a copy over it in place would rewrite the pages the process runs.
TEST_F(InstallerTest, InstallingAgainLeavesAnOpenFileAsItWas) {
    // Keeps an ifstream open on the installed UI library across a second install. A fresh read of
    // the path must give the rebuilt library, the still-open stream must give the first build's
    // bytes, and no .new file may remain.
    fs::path bin = FakeBuild();
    ASSERT_TRUE(Install(bin));
    fs::path installed = machine.Host(std::string(kDriverDir) + "RT310VEUI.DLL");
    std::ifstream open(installed, std::ios::binary);
    ASSERT_TRUE(open.is_open());
    Write(bin / "RT310VEUI.DLL", Image("rebuilt RT310VEUI.DLL"));
    ASSERT_TRUE(Install(bin));
    EXPECT_EQ(machine.ReadFile(std::string(kDriverDir) + "RT310VEUI.DLL"), Image("rebuilt RT310VEUI.DLL"));
    // The open stream is read only now. Had the install rewritten the file in place, this read
    // would give the rebuilt image.
    std::string before((std::istreambuf_iterator<char>(open)), std::istreambuf_iterator<char>());
    EXPECT_EQ(before, Image("built RT310VEUI.DLL"));
    EXPECT_FALSE(fs::exists(installed.string() + ".new"));
}

}  // namespace

namespace {

// A library or program of the build that cannot be loaded here is refused before anything is
// installed, named with why; the machine keeps what an earlier install put there.
TEST_F(InstallerTest, RefusesALibraryOrProgramThatCannotBeLoaded) {
    // An empty UI library makes the first install fail, leaving no driver file and no printer.
    fs::path bin = FakeBuild();
    Write(bin / "RT310VEUI.DLL", "");
    std::ostringstream log;
    std::string error;
    EXPECT_FALSE(installer::Install({bin, "RT310VE"}, log, error));
    EXPECT_NE(error.find("RT310VEUI.DLL is empty; nothing is installed"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(machine.Host(std::string(kDriverDir) + "RT310VE.DLL")));
    DWORD needed = 0, count = 0;
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    EXPECT_EQ(count, 0u);

    bin = FakeBuild();
    ASSERT_TRUE(Install(bin));
    const std::string image = printhost_test::StandInImage();
    // The image must exceed 64 bytes, so the edits at bytes 16 to 18 and the 40-byte cut below
    // fall inside it.
    ASSERT_GT(image.size(), 64u);
    // Copies of a loadable image that each differ in one header field, so only that field can make
    // the install fail.
    std::string otherMachine = image, relocatable = image;
    otherMachine[18] = static_cast<char>(otherMachine[18] + 1);  // e_machine
    relocatable[16] = 1;                                          // e_type: ET_REL
    relocatable[17] = 0;
    struct Case {
        const char* file;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"RT310VEUI.DLL", "", "RT310VEUI.DLL is empty"},
        {"RT310VE.DLL", "built RT310VE.DLL", "RT310VE.DLL is not a library of this system (it has no ELF header)"},
        {"rt310veuninst.exe", "#!/bin/sh\n", "rt310veuninst.exe is not a program of this system"},
        {"RT310VEsm.exe", image.substr(0, image.size() / 2), "RT310VEsm.exe is cut short: it has "},
        {"RT310VECMND.DLL", image.substr(0, 40), "RT310VECMND.DLL is not a library of this system"},
        {"RT310VEpsm.dll", otherMachine, "RT310VEpsm.dll is a library built for another kind of machine"},
        {"RT310VE.DLL", relocatable, "RT310VE.DLL is not a library (its ELF type is 1)"},
        {"helpers/RT310VEVMRQ.DLL", "", "helpers/RT310VEVMRQ.DLL is empty"},
    };
    // Each case replaces one file of a build that installs. The install must fail with the case's
    // reason, log nothing and leave the installed file as it was. The build file then gets back
    // the installed bytes, so the next case starts from a good build.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Helpers are installed flat, so the installed name drops the helpers/ folder.
        const std::string installed = std::string(kDriverDir) + fs::path(c.file).filename().string();
        const std::string before = machine.ReadFile(installed);
        Write(bin / c.file, c.bytes);
        log.str("");
        EXPECT_FALSE(installer::Install({bin, "RT310VE"}, log, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find("nothing is installed"), std::string::npos) << error;
        // An empty log shows the check runs before any copy is reported.
        EXPECT_EQ(log.str(), "");
        EXPECT_EQ(machine.ReadFile(installed), before);
        Write(bin / c.file, before);
    }
}

// The table of what the package's callers look up in its libraries holds no name the built
// libraries lack, and every library the build makes has its row.
TEST(LibraryCallTable, EveryListedFunctionIsExportedByTheBuiltLibrary) {
    // Runs against the real build folder, not a fake one.
    const fs::path bin = testing_support::BuildBinDir();
    const std::string code = installer::BuildModelCode();
    // The table lists each library the package's callers use and the functions they look up in it,
    // derived from the model code.
    const std::vector<installer::LibraryCalls> table = installer::PackageLibraryCalls(code);
    std::set<std::string> rows;
    for (const auto& library : table) {
        SCOPED_TRACE(library.name);
        rows.insert(library.name);
        // A library is looked for at the top of the build folder first, then under helpers.
        const fs::path built = fs::exists(bin / library.name) ? bin / library.name : bin / "helpers" / library.name;
        ASSERT_TRUE(fs::exists(built)) << "a library of the table that the build does not make";
        EXPECT_FALSE(library.functions.empty());
        // An empty result means the built file exports every function listed for it.
        EXPECT_EQ(installer::MissingFunctions(built, library), std::vector<std::string>{});
    }
    // Every deliverable and every helper file whose extension is .dll, in any letter case, must
    // have exactly one row in the table; programs and other files are skipped.
    std::vector<std::string> libraries = installer::DeliverableNames(code);
    for (const auto& entry : fs::directory_iterator(bin / "helpers")) libraries.push_back(entry.path().filename());
    for (const auto& name : libraries) {
        std::string extension = fs::path(name).extension().string();
        // Lowercasing lets both RT310VEpsm.dll and RT310VE.DLL match ".dll".
        for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".dll") {
            EXPECT_EQ(rows.count(name), 1u) << name;
        }
    }
}

// A copy that fails names the machine's file it could not write, and why; a folder standing
// where a file goes is told before anything is copied.
TEST_F(InstallerTest, AFailedCopyNamesTheMachinesFile) {
    // Sets up the machine without installing, so the driver folder exists for the blocking folders
    // made below.
    fs::path bin = FakeBuild();
    std::string error;
    ASSERT_TRUE(installer::InitMachine(error)) << error;
    struct Case {
        const char* folder;  // made in the driver folder
        std::string says;
    };
    // A folder at RT310VE.DAT must be reported by name. A folder at RT310VE.DLL.new must fail the
    // write of the new copy beside RT310VE.DLL (see InstallingAgainLeavesAnOpenFileAsItWas).
    const Case cases[] = {
        {"RT310VE.DAT", std::string("cannot install RT310VE.DAT: ") + kDriverDir + "RT310VE.DAT is a folder"},
        {"RT310VE.DLL.new", std::string("cannot write ") + kDriverDir + "RT310VE.DLL.new: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = machine.Host(std::string(kDriverDir) + c.folder);
        fs::create_directories(folder / "inside");
        std::ostringstream log;
        EXPECT_FALSE(installer::Install({bin, "RT310VE"}, log, error));
        // The error must begin with the expected text and go on past it with the reason. It names
        // the machine's path and never the build folder.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
        EXPECT_GT(error.size(), c.says.size()) << error;
        EXPECT_EQ(error.find(bin.string()), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(machine.Host(std::string(kDriverDir) + "RT310VE.DLL")));
        // The install leaves the folder in its way untouched; the test removes it itself before
        // the next case.
        EXPECT_TRUE(fs::exists(folder / "inside"));
        fs::remove_all(folder);
    }
}

}  // namespace
