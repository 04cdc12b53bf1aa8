// The printhost program, run as users run it, on a test machine.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <filesystem>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "installer/installer.h"
#include "platform/text.h"
#include "run_printhost.h"
#include "standin_image.h"
#include "windows.h"

namespace fs = std::filesystem;
using printhost_test::RunResult;

namespace {

class PrinthostTest : public testing_support::MachineTest {
protected:
    RunResult Ph(const std::vector<std::string>& args) { return printhost_test::Run(args, machine.root()); }
    // A build folder with the package's files of this build (stand-ins, named as the real
    // build names them: its libraries and programs loadable images that do nothing), as
    // "install --from" takes it.
    fs::path FakeBuild() {
        fs::path bin = machine.root() / "fake-bin", real = testing_support::BuildBinDir();
        fs::create_directories(bin);
        const std::string image = printhost_test::StandInImage();
        for (const auto& name : installer::DeliverableNames("RT310VE"))
            if (fs::exists(real / name)) std::ofstream(bin / name, std::ios::binary) << image << name;
        for (const char* folder : {"model", "helpers"}) {
            fs::create_directories(bin / folder);
            for (const auto& entry : fs::directory_iterator(real / folder))
                std::ofstream(bin / folder / entry.path().filename(), std::ios::binary)
                    << (folder == std::string("helpers") ? image : "") << entry.path().filename().string();
        }
        return bin;
    }
    void InitAndInstall() {
        auto init = Ph({"init"});
        ASSERT_EQ(init.code, 0) << init.err;
        auto install = Ph({"install", "--from", FakeBuild().string()});
        ASSERT_EQ(install.code, 0) << install.err;
    }
};

TEST_F(PrinthostTest, InitInstallAndListPrinters) {
    InitAndInstall();
    auto printers = Ph({"printers"});
    EXPECT_EQ(printers.code, 0) << printers.err;
    EXPECT_NE(printers.out.find("RT-310 Series\n  driver: Qelo RT-310 Series\n  port:   USB001"), std::string::npos)
        << printers.out;
    // The printer's state in words: without a running printer, off.
    EXPECT_NE(printers.out.find("  state:  off"), std::string::npos) << printers.out;
    EXPECT_EQ(printers.out.find("PRINTER STATUS"), std::string::npos) << printers.out;
    EXPECT_TRUE(fs::exists(machine.Host("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VECMND.DLL")));
    // A second machine named on the command line is a different machine.
    auto other = Ph({"--machine", (machine.root() / "other").string(), "printers"});
    EXPECT_EQ(other.code, 3);
}

TEST_F(PrinthostTest, PrintersMarksTheUsersDefaultPrinter) {
    InitAndInstall();
    ASSERT_TRUE(SetDefaultPrinterW(u"RT-310 Series"));
    auto printers = Ph({"printers"});
    EXPECT_EQ(printers.code, 0) << printers.err;
    EXPECT_NE(printers.out.find("RT-310 Series (default)\n  driver:"), std::string::npos) << printers.out;
}

TEST_F(PrinthostTest, DataSetAndGetEachType) {
    InitAndInstall();
    struct Case {
        std::vector<std::string> value;
        DWORD type;
        std::vector<BYTE> bytes;
        std::string shown;
    };
    const Case cases[] = {
        {{"262"}, REG_DWORD, {0x06, 0x01, 0, 0}, "REG_DWORD 262 (0x00000106)"},
        {{"0xFFFFFFFF"}, REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, "REG_DWORD 4294967295 (0xffffffff)"},
        {{"--byte", "7"}, REG_BINARY, {0x07}, "REG_BINARY 07"},
        {{"--word", "0x0102"}, REG_BINARY, {0x02, 0x01}, "REG_BINARY 02 01"},
        {{"--byte", "255"}, REG_BINARY, {0xFF}, "REG_BINARY ff"},
        {{"--word", "65535"}, REG_BINARY, {0xFF, 0xFF}, "REG_BINARY ff ff"},
        {{"--binary", "00ff10"}, REG_BINARY, {0x00, 0xFF, 0x10}, "REG_BINARY 00 ff 10"},
        {{"--binary", "414200"}, REG_BINARY, {0x41, 0x42, 0x00}, "REG_BINARY 41 42 00 (\"AB\")"},
        {{"--string", "MFG:Qelo"}, REG_SZ, {'M', 0, 'F', 0, 'G', 0, ':', 0, 'Q', 0, 'e', 0, 'l', 0, 'o', 0, 0, 0},
         "REG_SZ \"MFG:Qelo\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::vector<std::string> args{"data", "set", "RT-310 Series", "TEST VALUE"};
        args.insert(args.end(), c.value.begin(), c.value.end());
        auto set = Ph(args);
        ASSERT_EQ(set.code, 0) << set.err;
        // What the spooler now holds, exactly.
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterW(u"RT-310 Series", &h, nullptr));
        std::vector<BYTE> bytes(64);
        DWORD needed = 0, type = 0;
        ASSERT_EQ(GetPrinterDataW(h, u"TEST VALUE", &type, bytes.data(), 64, &needed), static_cast<DWORD>(ERROR_SUCCESS));
        bytes.resize(needed);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(bytes, c.bytes);
        ClosePrinter(h);
        auto get = Ph({"data", "get", "RT-310 Series", "test value"});
        EXPECT_EQ(get.code, 0) << get.err;
        EXPECT_EQ(get.out, "test value = " + c.shown + "\n");
    }
    auto list = Ph({"data", "list", "RT-310 Series"});
    EXPECT_EQ(list.code, 0);
    EXPECT_NE(list.out.find("MOUNTED MEDIA ID = REG_BINARY ff\n"), std::string::npos) << list.out;
}

TEST_F(PrinthostTest, ClearErrorsAndExitCodes) {
    // Without a machine.
    auto missing = Ph({"printers"});
    EXPECT_EQ(missing.code, 3);
    EXPECT_NE(missing.err.find("no machine at"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("printhost init"), std::string::npos);
    EXPECT_FALSE(fs::exists(machine.root() / "machine.db")) << "a failed command makes no machine";

    InitAndInstall();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;  // part of standard error
    };
    const Case cases[] = {
        {{"data", "get", "No Such Printer", "PRINTER STATUS"}, 1, "no printer named \"No Such Printer\""},
        {{"jobs", "No Such Printer"}, 1, "no printer named"},
        {{"data", "get", "RT-310 Series", "NOT THERE"}, 1, "has no value \"NOT THERE\""},
        {{"data", "set", "RT-310 Series", "X", "12abc"}, 2, "malformed DWORD \"12abc\""},
        {{"data", "set", "RT-310 Series", "X", "-1"}, 2, "malformed DWORD"},
        {{"data", "set", "RT-310 Series", "X", "4294967296"}, 2, "malformed DWORD"},
        {{"data", "set", "RT-310 Series", "X", "--byte", "256"}, 2, "malformed byte"},
        {{"data", "set", "RT-310 Series", "X", "--word", "65536"}, 2, "malformed word"},
        {{"data", "set", "RT-310 Series", "X", "--binary", "123"}, 2, "even number of hex digits"},
        {{"data", "set", "RT-310 Series", "X", "--binary", "0g"}, 2, "malformed hex bytes"},
        {{"data", "set", "RT-310 Series", "X", "--float", "1"}, 2, "--float"},
        {{"data", "set", "RT-310 Series", "X", "--byte", "1", "--word", "2"}, 2, "give one value"},
        {{"data", "set", "RT-310 Series", "X"}, 2, "missing VALUE"},
        {{"data", "frob"}, 2, "give one of: get, list, set"},
        {{"data"}, 2, "give one of: get, list, set"},
        {{"printers", "extra"}, 2, "printhost printers: The following argument was not expected: extra"},
        {{"install", "--bogus"}, 2, "--bogus"},
        {{"install", "--from", "/nonexistent/bin"}, 2, "no build folder"},
        {{"cancel", "99"}, 1, "no job 99, neither queued nor waiting at the port"},
        {{"cancel", "0"}, 2, "printhost cancel:"},
        {{"cancel"}, 2, "JOB is required"},
        {{"jobs", "--machine"}, 2, "--machine"},
        {{"--machine", "", "jobs"}, 2, "--machine needs a folder"},
        {{"frobnicate"}, 2, "printhost: unknown command \"frobnicate\"\n(see \"printhost --help\")\n"},
        {{}, 2, "usage: printhost"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        auto r = Ph(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // An unknown command is one line and a pointer to the help, not the whole help.
    EXPECT_EQ(Ph({"frobnicate"}).err, "printhost: unknown command \"frobnicate\"\n(see \"printhost --help\")\n");
    // The malformed values changed nothing.
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"RT-310 Series", &h, nullptr));
    DWORD needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, u"X", nullptr, nullptr, 0, &needed), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    ClosePrinter(h);
}

TEST_F(PrinthostTest, HelpOnEverySubcommand) {
    const char* const commands[] = {"init", "install", "printers", "jobs", "cancel", "data", "decode", "print"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        auto r = Ph({command, "--help"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out.rfind(std::string("usage: printhost ") + command, 0), 0u) << r.out;
        // Every help tells the exit codes, alike for every command.
        EXPECT_NE(r.out.find("  2  a malformed command line, or an input that cannot be read (a missing or empty file,\n"),
                  std::string::npos)
            << r.out;
    }
    auto data = Ph({"data", "set", "--help"});
    EXPECT_EQ(data.out.rfind("usage: printhost data set [OPTIONS] PRINTER NAME [VALUE]", 0), 0u) << data.out;
    auto top = Ph({"--help"});
    EXPECT_EQ(top.code, 0);
    for (const char* command : commands) EXPECT_NE(top.out.find(std::string("  ") + command + " "), std::string::npos);
    for (const char* code : {"  0  done", "  1  the work failed", "  3  no machine"})
        EXPECT_NE(top.out.find(code), std::string::npos) << code;
}

TEST_F(PrinthostTest, VersionFromAnyFolder) {
    fs::path elsewhere = machine.root() / "elsewhere";
    fs::create_directories(elsewhere);
    auto r = printhost_test::Run({"--version"}, elsewhere);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "printhost 1.00, for the Qelo RT-310 Series driver package (RT310VE)\n");
}

// --machine names the machine for every subcommand, before or after it, as "--machine DIR"
// or "--machine=DIR"; without it the machine is $PRINTHOST_MACHINE (here the test's).
TEST_F(PrinthostTest, EverySubcommandHonoursTheMachineOption) {
    InitAndInstall();
    fs::path other = machine.root() / "other";
    const std::string dir = other.string();
    const std::vector<std::vector<std::string>> lines = {
        {"--machine", dir, "printers"},      {"printers", "--machine", dir},   {"--machine=" + dir, "printers"},
        {"printers", "--machine=" + dir},    {"jobs", "--machine", dir},       {"cancel", "7", "--machine", dir},
        {"data", "list", "RT-310 Series", "--machine", dir},
        {"data", "get", "RT-310 Series", "PRINTER STATUS", "--machine=" + dir},
        {"install", "--machine", dir},       {"print", "--machine", dir, "x.png"},
    };
    for (const auto& line : lines) {
        std::string joined;
        for (const auto& a : line) joined += a + " ";
        SCOPED_TRACE(joined);
        auto r = Ph(line);
        EXPECT_EQ(r.code, 3) << r.out << r.err;
        EXPECT_NE(r.err.find("no machine at " + dir), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(other / "machine.db")) << "a refused command makes no machine";
    // "init --machine DIR" makes that machine and no other.
    auto init = Ph({"init", "--machine=" + dir});
    EXPECT_EQ(init.code, 0) << init.err;
    EXPECT_TRUE(fs::exists(other / "machine.db"));
    auto printers = Ph({"printers", "--machine", dir});
    EXPECT_EQ(printers.code, 0) << printers.err;
    EXPECT_EQ(printers.out, "No printers.\n");
    // The test's machine still has its printer.
    EXPECT_NE(Ph({"printers"}).out.find("RT-310 Series"), std::string::npos);
}

TEST_F(PrinthostTest, InstallRefusesABuildThatLacksItsParts) {
    ASSERT_EQ(Ph({"init"}).code, 0);
    fs::path empty = machine.root() / "empty-bin";
    fs::create_directories(empty);
    auto r = Ph({"install", "--from", empty.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.find("Installed."), std::string::npos) << r.out;
    // Every part this build makes is named.
    fs::path real = testing_support::BuildBinDir();
    for (const char* part : {"RT310VE.DLL", "RT310VECMND.DLL", "model/RT310VE.DAT"}) {
        if (!fs::exists(real / part)) continue;
        EXPECT_NE(r.err.find(part), std::string::npos) << part << ": " << r.err;
    }
    EXPECT_EQ(Ph({"printers"}).out, "No printers.\n");

    // A whole build: one line says which parts of the package it has, none "not built".
    auto whole = Ph({"install", "--from", FakeBuild().string()});
    EXPECT_EQ(whole.code, 0) << whole.err;
    EXPECT_EQ(whole.out.find("not built"), std::string::npos) << whole.out;
    size_t line = whole.out.find("  this build has RT310VE.DLL, ");
    EXPECT_NE(line, std::string::npos) << whole.out;
    EXPECT_EQ(whole.out.find("this build has", line + 3), std::string::npos) << whole.out;
}

// A build whose library is empty (a build cut short) is refused, naming it, and nothing is
// installed.
TEST_F(PrinthostTest, InstallRefusesALibraryThatCannotBeLoaded) {
    ASSERT_EQ(Ph({"init"}).code, 0);
    fs::path bin = FakeBuild();
    std::ofstream(bin / "RT310VEUI.DLL", std::ios::trunc).close();
    auto r = Ph({"install", "--from", bin.string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.find("Installed."), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("RT310VEUI.DLL is empty; nothing is installed"), std::string::npos) << r.err;
    EXPECT_EQ(Ph({"printers"}).out, "No printers.\n");
    EXPECT_FALSE(fs::exists(machine.Host("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DLL")));
}

// A library that loads but is not the package's is refused before anything is copied, named
// with the functions its callers look up that it lacks; a program in a library's place is
// refused as such. The real build still installs.
TEST_F(PrinthostTest, InstallRefusesALibraryThatIsNotThePackages) {
    ASSERT_EQ(Ph({"init"}).code, 0);
    Dl_info system{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&::getpid), &system), 0);
    const fs::path systemLibrary = fs::canonical(system.dli_fname);
    ASSERT_NE(systemLibrary.filename().string().find(".so"), std::string::npos) << systemLibrary;
    const fs::path program = testing_support::BuildBinDir() / "printhost";
    struct Case {
        const char* file;
        fs::path copy;
        std::string says;
    };
    const Case cases[] = {
        {"RT310VEUI.DLL", systemLibrary,
         "RT310VEUI.DLL is not the interface library of the package: it lacks DrvDocumentPropertySheets, "
         "DrvDevicePropertySheets, DrvDeviceCapabilities, DrvConvertDevMode, DrvDocumentEvent, DrvPrinterEvent, "
         "DrvDriverEvent, DevQueryPrintEx (looked up in it by the spooler and GDI)"},
        {"RT310VECMND.DLL", systemLibrary,
         "RT310VECMND.DLL is not the command library of the package: it lacks CmndEnableExtPDEV, CmndDisableExtPDEV, "
         "CmndStartDoc, CmndEndDoc, CmndStartPage, CmndEndPage, CmndSendBand (looked up in it by the graphics "
         "library)"},
        {"helpers/RT310VEVMRQ.DLL", systemLibrary,
         "helpers/RT310VEVMRQ.DLL is not the resize library of the package: it lacks win_ordinal_table"},
        {"RT310VEpsm.dll", program,
         "RT310VEpsm.dll is a program (a position-independent executable), not a library: it cannot be loaded as "
         "one"},
    };
    const fs::path bin = FakeBuild();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string before = printhost_test::Slurp(bin / c.file);
        fs::copy_file(c.copy, bin / c.file, fs::copy_options::overwrite_existing);
        auto r = Ph({"install", "--from", bin.string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; nothing is installed"), std::string::npos) << r.err;
        EXPECT_EQ(Ph({"printers"}).out, "No printers.\n");
        EXPECT_FALSE(fs::exists(machine.Host("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\RT310VE.DLL")));
        std::ofstream(bin / c.file, std::ios::binary | std::ios::trunc) << before;
    }
    auto real = Ph({"install"});
    EXPECT_EQ(real.code, 0) << real.err;
    EXPECT_NE(real.out.find("Installed.\n"), std::string::npos) << real.out;
}

// Makes `library` a copy of this system's C library in which the first record of one of its
// tables (`count` records of type Record from `offset`) that `pick` takes claims 60 GiB, the
// file grown (sparse) to hold the claim. `claim` sets the size in the record and answers where
// the claimed bytes end. False when no record was taken.
template <class Record, class Pick, class Claim>
bool ClaimSixtyGiB(const fs::path& library, uint64_t offset, unsigned count, Pick pick, Claim claim) {
    std::fstream elf(library, std::ios::binary | std::ios::in | std::ios::out);
    for (unsigned i = 0; i < count; ++i) {
        const auto at = static_cast<std::streamoff>(offset + uint64_t(i) * sizeof(Record));
        Record record{};
        elf.seekg(at);
        if (!elf.read(reinterpret_cast<char*>(&record), sizeof record)) return false;
        if (!pick(record)) continue;
        const uint64_t end = claim(record, uint64_t(60) << 30);
        elf.seekp(at);
        if (!elf.write(reinterpret_cast<const char*>(&record), sizeof record)) return false;
        elf.close();
        fs::resize_file(library, end);
        return true;
    }
    return false;
}

// The fake build's interface library made a copy of this system's C library; its header, and
// the stand-in's bytes to put back.
struct SystemLibraryInPlace {
    fs::path library;
    ElfW(Ehdr) header{};
    std::string before;
};
SystemLibraryInPlace PutSystemLibraryAt(const fs::path& library) {
    SystemLibraryInPlace in{library, {}, printhost_test::Slurp(library)};
    Dl_info system{};
    if (dladdr(reinterpret_cast<void*>(&::getpid), &system) == 0) return in;
    fs::copy_file(fs::canonical(system.dli_fname), library, fs::copy_options::overwrite_existing);
    std::ifstream(library, std::ios::binary).read(reinterpret_cast<char*>(&in.header), sizeof in.header);
    return in;
}
void PutBack(const SystemLibraryInPlace& in) {
    fs::resize_file(in.library, 0);
    std::ofstream(in.library, std::ios::binary | std::ios::trunc) << in.before;
}

// A library whose dynamic section claims 60 GiB (in a sparse file that large) is read for what
// it holds, never allocated by that claim: install refuses it for the functions it lacks, with
// memory short too (that run skipped under the address sanitizer), and nothing is installed.
TEST_F(PrinthostTest, InstallReadsALibraryWhoseDynamicSectionClaimsAnySize) {
    ASSERT_EQ(Ph({"init"}).code, 0);
    const fs::path bin = FakeBuild();
    const SystemLibraryInPlace in = PutSystemLibraryAt(bin / "RT310VEUI.DLL");
    ASSERT_TRUE((ClaimSixtyGiB<ElfW(Phdr)>(
        in.library, in.header.e_phoff, in.header.e_phnum, [](const ElfW(Phdr)& s) { return s.p_type == PT_DYNAMIC; },
        [](ElfW(Phdr)& s, uint64_t size) { return s.p_offset + (s.p_filesz = size); })))
        << "no dynamic section in this system's C library";
    for (const bool memoryShort : {false, true}) {
        SCOPED_TRACE(memoryShort ? "memory short" : "as it is");
        if (memoryShort && printhost_test::kUnderAddressSanitizer) continue;
        const std::vector<std::string> args = {"install", "--from", bin.string()};
        auto r = memoryShort ? printhost_test::RunWithMemoryLimit(args, machine.root(), 2 << 20) : Ph(args);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("RT310VEUI.DLL is not the interface library of the package: it lacks"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("; nothing is installed"), std::string::npos) << r.err;
        EXPECT_EQ(Ph({"printers"}).out, "No printers.\n");
    }
    PutBack(in);
}

// A library whose table of exported symbols claims 60 GiB (in a sparse file that large) asks
// for more memory than the computer has: install says so in words, exits as for an input it
// cannot read, and installs nothing. (Run with its memory limited, so skipped under the address
// sanitizer.)
TEST_F(PrinthostTest, InstallOfALibraryLargerThanTheMemoryIsToldInWords) {
    if (printhost_test::kUnderAddressSanitizer) GTEST_SKIP() << "the address sanitizer takes more memory than the limit";
    ASSERT_EQ(Ph({"init"}).code, 0);
    const fs::path bin = FakeBuild();
    const SystemLibraryInPlace in = PutSystemLibraryAt(bin / "RT310VEUI.DLL");
    ASSERT_TRUE((ClaimSixtyGiB<ElfW(Shdr)>(
        in.library, in.header.e_shoff, in.header.e_shnum, [](const ElfW(Shdr)& s) { return s.sh_type == SHT_DYNSYM; },
        [](ElfW(Shdr)& s, uint64_t size) { return s.sh_offset + (s.sh_size = size / sizeof(ElfW(Sym)) * sizeof(ElfW(Sym))); })))
        << "no symbol table in this system's C library";
    auto r = printhost_test::RunWithMemoryLimit({"install", "--from", bin.string()}, machine.root(), 2 << 20);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err, "printhost install: an input is too large to read in the memory at hand (the memory ran out)\n");
    EXPECT_EQ(Ph({"printers"}).out, "No printers.\n");
    PutBack(in);
}

TEST_F(PrinthostTest, CancelRemovesAQueuedJob) {
    InitAndInstall();
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"RT-310 Series", &h, nullptr));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Photo 1"), nullptr, nullptr};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);
    auto other = Ph({"cancel", std::to_string(job + 1)});
    EXPECT_EQ(other.code, 1);
    EXPECT_NE(other.err.find("no job " + std::to_string(job + 1)), std::string::npos) << other.err;
    auto wrongPrinter = Ph({"cancel", std::to_string(job), "--printer", "Nobody"});
    EXPECT_EQ(wrongPrinter.code, 1);
    EXPECT_NE(wrongPrinter.err.find("no printer named \"Nobody\""), std::string::npos) << wrongPrinter.err;

    auto r = Ph({"cancel", std::to_string(job), "--printer", "RT-310 Series"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "cancelled job " + std::to_string(job) + " on \"RT-310 Series\"\n");
    // The writer learns of it as a printing program does: its next write fails.
    char data[] = "12345";
    DWORD written = 0;
    EXPECT_FALSE(WritePrinter(h, data, 5, &written));
    ClosePrinter(h);
    auto jobs = Ph({"jobs"});
    EXPECT_EQ(jobs.out.find("\"Photo 1\""), std::string::npos) << jobs.out;
}

TEST_F(PrinthostTest, JobsListsQueuedJobs) {
    InitAndInstall();
    auto none = Ph({"jobs"});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "No jobs.\n");
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(u"RT-310 Series", &h, nullptr));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Photo 1"), nullptr, nullptr};
    DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job, 0u);
    char data[] = "12345";
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, data, 5, &written));
    ASSERT_TRUE(StartPagePrinter(h));
    ASSERT_TRUE(EndPagePrinter(h));
    auto r = Ph({"jobs", "RT-310 Series"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Named by the request id that print and cancel use; one page is "1 page".
    EXPECT_EQ(r.out, "RT-310 Series-" + std::to_string(job) + "  \"Photo 1\"  Administrator  spooling  5 bytes  1 page\n");
    EXPECT_TRUE(AbortPrinter(h));
    ClosePrinter(h);
}


// The commands a help lists under "Subcommands:".
std::vector<std::string> ListedCommands(const std::string& help) {
    std::vector<std::string> names;
    const size_t at = help.find("Subcommands:\n");
    if (at == std::string::npos) return names;
    std::istringstream lines(help.substr(at + 13));
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        if (line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    return names;
}

// Every command's help, down to each subcommand's, reads the same: the usage line first,
// metavariables in words (NAME, FILE, DIR, N ...) rather than types, one-line lower-case
// descriptions, and the footer that defines the default printer and lists the exit codes.
TEST_F(PrinthostTest, EveryHelpFollowsOneLayout) {
    std::vector<std::vector<std::string>> pending{{}};
    size_t seen = 0;
    const std::regex typeName(R"(\b(TEXT|UINT|INT|FLOAT|BOOLEAN)\b)");
    // An option or positional line: "  -o,--name VALUE   description" or "  NAME   description".
    const std::regex entry(R"(^  (\S.*?) {2,}(\S.*)$)");
    while (!pending.empty()) {
        std::vector<std::string> command = pending.back();
        pending.pop_back();
        std::string joined;
        for (const auto& word : command) joined += " " + word;
        SCOPED_TRACE("printhost" + joined + " --help");
        std::vector<std::string> args = command;
        args.push_back("--help");
        auto r = Ph(args);
        ++seen;
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out.rfind("usage: printhost" + joined + " ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("The default printer is the user's default printer, else the machine's only printer.\n"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("Exit codes, alike for every command:\n  0  done"), std::string::npos) << r.out;
        const std::string body = r.out.substr(0, r.out.find("\nThe machine is"));
        EXPECT_FALSE(std::regex_search(body, typeName)) << r.out;
        std::istringstream lines(body);
        bool listing = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            if (line.back() == ':' && line[0] != ' ') {
                listing = true;  // "OPTIONS:", "Subcommands:", "POSITIONALS:"
                continue;
            }
            if (!listing) continue;
            // A description that runs on to a second line is not one line.
            EXPECT_NE(line.find_first_not_of(' '), 34u) << "a second line: " << line;
            std::smatch m;
            if (std::regex_match(line, m, entry)) {
                EXPECT_FALSE(std::isupper(static_cast<unsigned char>(m[2].str()[0]))) << line;
            }
        }
        for (const auto& name : ListedCommands(r.out)) {
            std::vector<std::string> sub = command;
            sub.push_back(name);
            pending.push_back(sub);
        }
    }
    EXPECT_GT(seen, 30u) << "every command and subcommand";
}

// Messages name what the user knows: the folder that cannot be used, the command that makes
// a printer; data list takes the only printer as the other commands do.
TEST_F(PrinthostTest, MessagesSpeakTheUsersLanguage) {
    fs::path blocker = machine.root() / "a-file";
    std::ofstream(blocker) << "in the way";
    auto init = Ph({"--machine", (blocker / "machine").string(), "init"});
    EXPECT_EQ(init.code, 1);
    EXPECT_EQ(init.err, "printhost init: cannot use the folder " + (blocker / "machine").string() +
                            ": a file stands where a folder must be\n");

    ASSERT_EQ(Ph({"init"}).code, 0);
    fs::path picture = machine.root() / "photo.png";
    std::ofstream(picture) << "x";
    auto print = Ph({"print", picture.string()});
    EXPECT_EQ(print.code, 1);
    EXPECT_NE(print.err.find("the machine has no printer; install the package with \"printhost install\""),
              std::string::npos)
        << print.err;
    auto empty = Ph({"data", "list"});
    EXPECT_EQ(empty.code, 1);
    EXPECT_NE(empty.err.find("printhost install"), std::string::npos) << empty.err;

    auto install = Ph({"install", "--from", FakeBuild().string()});
    ASSERT_EQ(install.code, 0) << install.err;
    auto list = Ph({"data", "list"});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, Ph({"data", "list", "RT-310 Series"}).out);
    EXPECT_NE(list.out.find("MOUNTED MEDIA ID = "), std::string::npos) << list.out;
}

}  // namespace
