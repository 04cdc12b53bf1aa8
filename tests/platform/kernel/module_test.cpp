// The module loader: paths, case, ordinals, entry calls and reference counts.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "kernel_test_support.h"
#include "platform/text.h"
#include "windows.h"

namespace {

using kernel_test::Install;

// Fixture for the module tests. Each test starts with the test module installed at
// C:\Drivers\TestMod.dll and with KERNEL_TEST_EVENTS naming a fresh events file under the machine
// root; TearDown removes the variable so later fixtures never see it.
class KernelModule : public testing_support::MachineTest {
protected:
    void SetUp() override {
        Install(machine, "kernel_test_module.so", "C:\\Drivers\\TestMod.dll");
        // The tests expect the module's entry point to append "attach" and "detach" lines to the
        // file this variable names, so the file records each entry call in order.
        eventsPath_ = (machine.root() / "events.txt").string();
        ::setenv("KERNEL_TEST_EVENTS", eventsPath_.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("KERNEL_TEST_EVENTS"); }

    // Reads the whole events file. Before any attach the file may not exist: the stream then fails
    // to open, nothing is copied, and the answer is an empty string.
    std::string Events() const {
        std::ifstream in(eventsPath_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string eventsPath_;
};

TEST_F(KernelModule, SameFileByAnyCaseIsOneModuleWithOneAttach) {
    HMODULE first = LoadLibraryW(u"C:\\Drivers\\TestMod.dll");
    ASSERT_NE(first, nullptr) << GetLastError();
    HMODULE second = LoadLibraryW(u"c:\\DRIVERS\\testmod.DLL");
    EXPECT_EQ(second, first);
    HMODULE third = LoadLibraryA("C:/Drivers/TestMod");  // ".dll" is the default extension
    EXPECT_EQ(third, first);
    // Three loads under three spellings (case, forward slashes, no extension) give one module
    // holding three references, not three modules.
    EXPECT_EQ(platform::ModuleReferenceCount(first), 3u);
    // Only the first load runs the entry point; later loads of the same file just raise the count.
    EXPECT_EQ(Events(), "attach\n");

    using SavedInstanceFn = HINSTANCE (*)();
    auto saved = reinterpret_cast<SavedInstanceFn>(GetProcAddress(first, "SavedInstance"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved(), first);  // the entry point got the module handle

    // Each FreeLibrary drops one reference: after two frees the count is 1, so no detach has run
    // yet.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(Events(), "attach\n");
    // The third free brings the count to 0, which runs the detach and unloads the module.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(Events(), "attach\ndetach\n");
    SetLastError(0);
    // The handle now names no module, so a fourth free fails, and clearing the error first proves
    // the call set ERROR_INVALID_HANDLE itself.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Loaded again: a fresh attach.
    HMODULE again = LoadLibraryW(u"C:\\Drivers\\TestMod.dll");
    ASSERT_NE(again, nullptr);
    // A load after the unload is a new module instance, so the entry point attaches again.
    EXPECT_EQ(Events(), "attach\ndetach\nattach\n");
    FreeLibrary(again);
}

TEST_F(KernelModule, ExportsByNameAndOrdinal) {
    HMODULE module = LoadLibraryW(u"C:\\Drivers\\TestMod.dll");
    ASSERT_NE(module, nullptr);
    using Binary = int (*)(int, int);
    using Unary = int (*)(int);
    // MAKEINTRESOURCEA turns the number into a pointer value, which GetProcAddress takes as an
    // ordinal rather than a name: ordinal 1 is Add and 7 is the one-argument doubling export.
    auto add = reinterpret_cast<Binary>(GetProcAddress(module, MAKEINTRESOURCEA(1)));
    auto twice = reinterpret_cast<Unary>(GetProcAddress(module, MAKEINTRESOURCEA(7)));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(twice(21), 42);
    // Looking Add up by name and by ordinal 1 yields the same address.
    EXPECT_EQ(reinterpret_cast<Binary>(GetProcAddress(module, "Add")), add);

    // Each row is a look-up that must fail with ERROR_PROC_NOT_FOUND. The text labels the failure
    // in the trace.
    struct Missing {
        LPCSTR name;
        const char* what;
    } missing[] = {
        {MAKEINTRESOURCEA(2), "an ordinal not in the table"},
        {MAKEINTRESOURCEA(0), "ordinal 0"},
        {"Subtract", "a name it does not export"},
        {"CreateMutexW", "a platform function it merely uses"},
        {"DllMainMissing", "another missing name"},
    };
    for (auto& m : missing) {
        SCOPED_TRACE(m.what);
        // Resetting the error before each call shows that the failing call sets
        // ERROR_PROC_NOT_FOUND itself rather than leaving an older value.
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, m.name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    FreeLibrary(module);
}

TEST_F(KernelModule, FileNamesAndHandles) {
    HMODULE module = LoadLibraryW(u"c:\\drivers\\TESTMOD.dll");
    ASSERT_NE(module, nullptr);
    WCHAR path[MAX_PATH];
    // 22 is the length of C:\Drivers\TestMod.dll without its terminating zero: 3 for "C:\", 8 for
    // "Drivers\", 11 for "TestMod.dll".
    EXPECT_EQ(GetModuleFileNameW(module, path, MAX_PATH), 22u);
    // The name comes back as the file is spelled on disk, not in the lower case the load used.
    EXPECT_EQ(std::u16string(path), u"C:\\Drivers\\TestMod.dll");  // the file's own spelling
    char ansi[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(module, ansi, MAX_PATH), 22u);
    EXPECT_STREQ(ansi, "C:\\Drivers\\TestMod.dll");
    // Too small: cut, closed with a zero, the buffer size answered.
    WCHAR small[8];
    SetLastError(0);
    // With 8 characters of room, 7 characters and the zero are written ("C:\Driv"). The answer is
    // the buffer size, 8, and the last error is ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetModuleFileNameW(module, small, 8), 8u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::u16string(small), u"C:\\Driv");

    // A loaded module is found by its base name in any case, by its name without extension, and by
    // its full path.
    EXPECT_EQ(GetModuleHandleW(u"testmod.dll"), module);
    EXPECT_EQ(GetModuleHandleW(u"TestMod"), module);
    EXPECT_EQ(GetModuleHandleA("C:\\Drivers\\TestMod.dll"), module);
    // The handle look-ups above leave the count at the single reference from LoadLibraryW.
    EXPECT_EQ(platform::ModuleReferenceCount(module), 1u);  // look-ups take no reference
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleW(u"Other.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    // The program itself.
    HMODULE program = GetModuleHandleW(nullptr);
    EXPECT_NE(program, nullptr);
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(path), platform::ProgramPath());
    HMODULE fromAddress = nullptr;
    // With the FROM_ADDRESS flag the name argument is really an address. The address of Add inside
    // the module leads back to the module, and UNCHANGED_REFCOUNT keeps this from adding a
    // reference.
    EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(GetProcAddress(module, "Add")), &fromAddress));
    EXPECT_EQ(fromAddress, module);
    FreeLibrary(module);
}

// The file name against buffers around its length (22 characters): one that holds the name
// and its zero, one a character short of that, and the length without the zero.
TEST_F(KernelModule, FileNameBuffersAtTheLimit) {
    HMODULE module = LoadLibraryW(u"C:\\Drivers\\TestMod.dll");
    ASSERT_NE(module, nullptr);
    struct Case {
        DWORD size;
        DWORD answer;
        const char* text;
        DWORD error;
    };
    // Sizes 24 and 23 hold the name and its zero, so the answer is 22 and the error stays at the
    // 0xDEADBEEF sentinel. Size 22 cuts one character, keeping 21 and the zero, and answers 22.
    // Size 21 keeps 20 and answers 21. Size 1 holds only the zero.
    const Case cases[] = {
        {24, 22, "C:\\Drivers\\TestMod.dll", 0xDEADBEEF},
        {23, 22, "C:\\Drivers\\TestMod.dll", 0xDEADBEEF},
        {22, 22, "C:\\Drivers\\TestMod.dl", ERROR_INSUFFICIENT_BUFFER},
        {21, 21, "C:\\Drivers\\TestMod.d", ERROR_INSUFFICIENT_BUFFER},
        {1, 1, "", ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases) {
        WCHAR wide[32];
        // The '#' fill shows whether anything was written at index c.size, one past the room
        // given. The 32-element arrays leave space for that check even at size 24.
        std::fill(std::begin(wide), std::end(wide), u'#');
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(GetModuleFileNameW(module, wide, c.size), c.answer) << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.size;
        EXPECT_EQ(platform::ToUtf8(wide), c.text) << c.size;
        EXPECT_EQ(wide[c.size], u'#') << c.size << ": written past the buffer";
        char narrow[32];
        std::fill(std::begin(narrow), std::end(narrow), '#');
        SetLastError(0xDEADBEEF);
        EXPECT_EQ(GetModuleFileNameA(module, narrow, c.size), c.answer) << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.size;
        EXPECT_STREQ(narrow, c.text) << c.size;
        EXPECT_EQ(narrow[c.size], '#') << c.size << ": written past the buffer";
    }
    FreeLibrary(module);
}

// GetModuleHandleEx takes a reference unless told not to; each flag on its own.
TEST_F(KernelModule, ModuleHandleExFlagsEachAlone) {
    HMODULE module = LoadLibraryW(u"C:\\Drivers\\TestMod.dll");
    ASSERT_NE(module, nullptr);
    const auto add = reinterpret_cast<LPCWSTR>(GetProcAddress(module, "Add"));
    struct Case {
        const char* name;
        DWORD flags;
        LPCWSTR module;
        DWORD references;
    };
    const Case cases[] = {
        {"by name", 0, u"TestMod.dll", 2},
        {"by name, count unchanged", GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, u"TestMod.dll", 1},
        {"by address", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, add, 2},
        {"by address, count unchanged",
         GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, add, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 0x5EED sentinel shows that the call really writes the handle it returns.
        HMODULE found = reinterpret_cast<HMODULE>(0x5EED);
        SetLastError(0xDEADBEEF);
        ASSERT_TRUE(GetModuleHandleExW(c.flags, c.module, &found));
        EXPECT_EQ(found, module);
        EXPECT_EQ(platform::ModuleReferenceCount(module), c.references);
        // Cases that took a reference give it back, so every case starts with the count at 1.
        if (c.references > 1) FreeLibrary(module);
    }
    // The last free drops the count from 1 to 0, producing the one detach recorded for TestMod.
    FreeLibrary(module);
    EXPECT_EQ(Events(), "attach\ndetach\n");

    // Pinned: no FreeLibrary unloads it, and it is found as before (a module of its own, as
    // it stays for the process).
    Install(machine, "kernel_test_module.so", "C:\\Drivers\\Pinned.dll");
    HMODULE pinned = LoadLibraryW(u"C:\\Drivers\\Pinned.dll");
    ASSERT_NE(pinned, nullptr);
    HMODULE found = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, u"Pinned.dll", &found));
    EXPECT_EQ(found, pinned);
    FreeLibrary(pinned);
    FreeLibrary(pinned);
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(GetModuleHandleW(u"Pinned.dll"), pinned) << "still found by its name";
    // A successful look-up leaves the last error untouched.
    EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
    EXPECT_EQ(LoadLibraryW(u"C:\\Drivers\\Pinned.dll"), pinned);
    // Only Pinned's attach is new: neither free, nor the load after them, ran a detach or a second
    // attach.
    EXPECT_EQ(Events(), "attach\ndetach\nattach\n") << "one attach, no detach";
}

TEST_F(KernelModule, SystemLibrariesAreThePlatform) {
    HMODULE kernel = GetModuleHandleA("kernel32");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(LoadLibraryW(u"KERNEL32.DLL"), kernel);
    // System library names, including winspool.drv, resolve to the same handle as kernel32.
    EXPECT_EQ(LoadLibraryW(u"winspool.drv"), kernel);
    // GetProcAddress on that handle gives the platform's own function itself.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "GetNativeSystemInfo")),
              reinterpret_cast<void*>(&GetNativeSystemInfo));
    // Freeing a system library succeeds, yet it stays loaded and findable.
    EXPECT_TRUE(FreeLibrary(kernel));
    EXPECT_EQ(GetModuleHandleA("kernel32.dll"), kernel);  // never unloaded
}

TEST_F(KernelModule, SearchAndOtherExtensions) {
    Install(machine, "kernel_test_module.so", "C:\\Windows\\System32\\Bare.dll");
    Install(machine, "kernel_test_module.so", "C:\\Drivers\\Helper.DRV");
    // A bare name without folder or extension is searched for. ".dll" is added, and the file is
    // found in C:\Windows\System32.
    HMODULE bare = LoadLibraryW(u"bare");
    ASSERT_NE(bare, nullptr);
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(bare, path, MAX_PATH);
    EXPECT_EQ(std::u16string(path), u"C:\\Windows\\System32\\Bare.dll");
    // An explicit extension is kept in place of ".dll" and matched in any case. The .DRV file is a
    // separate module even though it was built from the same library.
    HMODULE driver = LoadLibraryW(u"C:\\Drivers\\helper.drv");
    ASSERT_NE(driver, nullptr);
    EXPECT_NE(driver, bare);  // another file: another module
    FreeLibrary(driver);
    FreeLibrary(bare);
}

TEST_F(KernelModule, LoadFailures) {
    machine.WriteFile("C:\\Drivers\\Text.dll", "this is not a module");
    Install(machine, "kernel_refusing_module.so", "C:\\Drivers\\Refuse.dll");
    struct Case {
        const char16_t* path;
        DWORD error;
    } cases[] = {
        {u"C:\\Drivers\\Missing.dll", ERROR_MOD_NOT_FOUND},
        {u"NoSuchModule", ERROR_MOD_NOT_FOUND},
        {u"C:\\..\\..\\etc\\passwd", ERROR_MOD_NOT_FOUND},
        {u"C:\\Drivers\\Text.dll", ERROR_BAD_EXE_FORMAT},
        {u"C:\\Drivers\\Refuse.dll", ERROR_DLL_INIT_FAILED},
        {u"", ERROR_INVALID_PARAMETER},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.path));
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(c.path), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The refusing module was told to go after its refused attach.
    EXPECT_EQ(Events(), "attach\ndetach\n");
}

}  // namespace

// ---- The GetProcAddress hook ----------------------------------------------------------------

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/module_hooks.h"

namespace {
namespace hooked {

// One hook call: the module, the name the hook was told, and the export the loader had found.
struct Seen {
    HMODULE module;
    std::string name;
    FARPROC found;
};
// The hook is a plain function pointer with no context argument, so what it sees goes into globals
// that the test reads and clears.
std::vector<Seen> g_seen;
// Stays true only if, during every hook call, another thread's loader call completed within the
// wait.
bool g_loaderFreeInHook = true;  // another thread could use the loader while the hook ran

int Subtract(int a, int b) { return a - b; }
int Thrice(int a) { return 3 * a; }

// Hands out Subtract for "Add" and Thrice for "Twice"; everything else passes through.
FARPROC Substitute(HMODULE module, const char* name, FARPROC found) {
    g_seen.push_back({module, name, found});
    // Another thread uses the loader meanwhile: it must not wait for this hook to return.
    auto other = std::async(std::launch::async, [] { return GetModuleHandleW(u"TestMod.dll"); });
    g_loaderFreeInHook = g_loaderFreeInHook && other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Names are compared, not addresses. Look-ups by ordinal reach the hook with the export's
    // name, so ordinals 1 and 7 are substituted too.
    if (std::strcmp(name, "Add") == 0) return reinterpret_cast<FARPROC>(&Subtract);
    if (std::strcmp(name, "Twice") == 0) return reinterpret_cast<FARPROC>(&Thrice);
    return found;
}

// Removes the hook however the test ends.
struct HookScope {
    // Clears what earlier hooks recorded before installing the new hook.
    explicit HookScope(platform::module_hooks::ProcAddressHook hook) {
        g_seen.clear();
        platform::module_hooks::SetProcAddressHook(hook);
    }
    // A null hook removes the substitution, so later look-ups return the module's own exports.
    ~HookScope() { platform::module_hooks::SetProcAddressHook(nullptr); }
};

}  // namespace hooked

TEST_F(KernelModule, ProcAddressHookSubstitutesWhatTheCallerCalls) {
    HMODULE module = LoadLibraryW(u"C:\\Drivers\\TestMod.dll");
    ASSERT_NE(module, nullptr);
    using Binary = int (*)(int, int);
    using Unary = int (*)(int);
    const auto realAdd = reinterpret_cast<FARPROC>(GetProcAddress(module, "Add"));
    const auto realTwice = reinterpret_cast<FARPROC>(GetProcAddress(module, "Twice"));
    ASSERT_NE(realAdd, nullptr);
    ASSERT_NE(realTwice, nullptr);

    struct Case {
        LPCSTR procName;
        const char* seenName;  // the name the hook is told
        FARPROC real;          // the export it is handed
        bool binary;
        // For example, 7 - 2 = 5 through Subtract in place of Add's 9, and 3 * 21 = 63 through
        // Thrice in place of the doubling export's 42.
        int expected;          // the call's answer: 7, 2 (binary) or 21 (unary)
    } cases[] = {
        {"Add", "Add", realAdd, true, 7 - 2},
        {MAKEINTRESOURCEA(1), "Add", realAdd, true, 7 - 2},
        {MAKEINTRESOURCEA(7), "Twice", realTwice, false, 3 * 21},
        {"Twice", "Twice", realTwice, false, 3 * 21},
    };
    {
        hooked::HookScope scope(&hooked::Substitute);
        for (auto& c : cases) {
            SCOPED_TRACE(c.seenName);
            hooked::g_seen.clear();
            FARPROC got = GetProcAddress(module, c.procName);
            ASSERT_NE(got, nullptr);
            // The caller gets the substitute, not the export the loader found.
            EXPECT_NE(got, c.real);
            EXPECT_EQ(c.binary ? reinterpret_cast<Binary>(got)(7, 2) : reinterpret_cast<Unary>(got)(21), c.expected);
            ASSERT_EQ(hooked::g_seen.size(), 1u);
            EXPECT_EQ(hooked::g_seen[0].module, module);
            EXPECT_EQ(hooked::g_seen[0].name, c.seenName);
            // The hook is handed the real export, which it could return unchanged.
            EXPECT_EQ(hooked::g_seen[0].found, c.real);
        }
        // An export the hook lets through is the module's own.
        hooked::g_seen.clear();
        using SavedInstanceFn = HINSTANCE (*)();
        auto saved = reinterpret_cast<SavedInstanceFn>(GetProcAddress(module, "SavedInstance"));
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved(), module);
        // An export the hook lets through still passes through the hook exactly once.
        EXPECT_EQ(hooked::g_seen.size(), 1u);
        // Failed look-ups never reach the hook and fail as before.
        hooked::g_seen.clear();
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, "Subtract"), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(2)), nullptr);
        // Neither the missing name nor missing ordinal 2 reached the hook. The hook runs only
        // after a look-up succeeds.
        EXPECT_TRUE(hooked::g_seen.empty());
        EXPECT_TRUE(hooked::g_loaderFreeInHook);
    }
    // Removed: the real exports again, the hook no longer asked.
    hooked::g_seen.clear();
    // Outside the scope the hook is gone: Add answers 7 + 2 = 9 again, and nothing is recorded.
    auto add = reinterpret_cast<Binary>(GetProcAddress(module, "Add"));
    ASSERT_EQ(reinterpret_cast<FARPROC>(add), realAdd);
    EXPECT_EQ(add(7, 2), 9);
    auto twice = reinterpret_cast<Unary>(GetProcAddress(module, MAKEINTRESOURCEA(7)));
    ASSERT_EQ(reinterpret_cast<FARPROC>(twice), realTwice);
    EXPECT_EQ(twice(21), 42);
    EXPECT_TRUE(hooked::g_seen.empty());
    FreeLibrary(module);
}

}  // namespace
