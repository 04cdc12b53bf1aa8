// The module loader: ELF shared objects standing in for DLLs.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "kernel_internal.h"
#include "platform/machine.h"
#include "platform/module_hooks.h"
#include "platform/text.h"
#include "win/module.h"
#include "win/process.h"

namespace fs = std::filesystem;

namespace platform::kernel {
namespace {

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// One record per loaded object, stored in Loader::modules under its handle value. references
// counts Load and GetModuleHandleEx holds. device and inode identify the host file, so the same
// file reached by another name shares this record. entry is null when the object has no entry
// point or was loaded as data.
struct Module {
    HMODULE handle = nullptr;
    // The dlopen handle, used for dlsym by OwnSymbol and for dlclose when the last reference goes.
    void* dl = nullptr;
    fs::path host;
    // Compared by file name in FindLoadedByName and by whole path in GetModuleHandleW; the
    // program's record leaves it empty.
    std::u16string windowsPath;
    unsigned references = 0;
    bool builtin = false;  // the platform itself or the program: never unloaded
    bool pinned = false;   // GET_MODULE_HANDLE_EX_FLAG_PIN: loaded until the process ends
    dev_t device = 0;
    ino_t inode = 0;
    EntryPoint entry = nullptr;
};

// The names under which the platform itself answers.
constexpr const char16_t* kPlatformNames[] = {
    u"kernel32", u"kernelbase", u"user32", u"gdi32", u"advapi32", u"shell32", u"shlwapi", u"ntdll",
    u"comctl32", u"comdlg32", u"ole32", u"oleaut32", u"setupapi", u"netapi32", u"version",
    u"winspool", u"msvcrt", u"userenv", u"wtsapi32",
};

// The single registry. modules holds every record, both builtin ones included. The two builtin
// records are also kept apart so they can be returned directly.
struct Loader {
    std::recursive_mutex lock;  // held while entry points run, as the loader lock
    // Keyed by handle value, so FreeLibrary, GetProcAddress and the rest find a module only by its
    // exact handle, not by any address inside it.
    std::map<uintptr_t, std::shared_ptr<Module>> modules;
    std::shared_ptr<Module> platformModule;
    std::shared_ptr<Module> programModule;
};

// l_addr is the offset at which the object was mapped. A zero offset, or a failed dlinfo, both
// give 0, and callers then choose a fallback handle.
uintptr_t LoadBase(void* dl) {
    struct link_map* map = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_addr) return map->l_addr;
    return 0;
}

// Built on first call and never deleted, so it stays usable from exit handlers. The platform
// library and the program are each registered as builtins with one reference.
Loader& TheLoader() {
    static auto* loader = [] {
        auto* l = new Loader;
        // The platform library itself.
        Dl_info info{};
        // dladdr on a function of this library yields this library's file name and base, and the
        // base becomes the platform's handle.
        dladdr(reinterpret_cast<void*>(&TheLoader), &info);
        auto platform = std::make_shared<Module>();
        platform->builtin = true;
        // RTLD_NOLOAD takes a handle to the already-mapped library without mapping a second copy.
        platform->dl = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        platform->handle = reinterpret_cast<HMODULE>(info.dli_fbase);
        platform->host = info.dli_fname ? info.dli_fname : "";
        platform->windowsPath = u"C:\\Windows\\System32\\kernel32.dll";
        platform->references = 1;
        l->platformModule = platform;
        l->modules[reinterpret_cast<uintptr_t>(platform->handle)] = platform;
        // The program.
        auto program = std::make_shared<Module>();
        program->builtin = true;
        // dlopen(nullptr) gives the main program's global symbol scope.
        program->dl = dlopen(nullptr, RTLD_NOW);
        uintptr_t base = LoadBase(program->dl);
        // An executable mapped at offset 0 gives a base of 0, so 0x400000 is used to keep the
        // program's handle non-null.
        program->handle = reinterpret_cast<HMODULE>(base ? base : 0x400000);
        std::error_code ec;
        program->host = fs::read_symlink("/proc/self/exe", ec);
        program->references = 1;
        l->programModule = program;
        l->modules[reinterpret_cast<uintptr_t>(program->handle)] = program;
        return l;
    }();
    return *loader;
}

// Folded for comparing names without regard to case.
std::u16string Lower(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = FoldCase(c);
    return out;
}

// The file name of a Windows path, lower-cased, with ".dll" when it has no extension.
std::u16string ModuleKey(std::u16string_view path) {
    // For example, "C:\\x\\Foo" gives "foo.dll", "bar." gives "bar", and "a.b.ocx" stays
    // "a.b.ocx". A trailing dot suppresses the ".dll".
    auto slash = path.find_last_of(u"\\/");
    std::u16string name(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
    if (!name.empty() && name.back() == u'.') {
        name.pop_back();
    } else if (name.find(u'.') == std::u16string::npos) {
        name += u".dll";
    }
    return Lower(name);
}

// Matches the file name alone, with ".dll" or ".drv". For example, "USER32" gives the key
// "user32.dll", which matches. Folders are ignored here, so callers test HasFolder themselves.
bool IsPlatformName(std::u16string_view name) {
    auto key = ModuleKey(name);
    for (auto* known : kPlatformNames) {
        std::u16string k(known);
        if (key == Lower(k + u".dll") || key == Lower(k + u".drv")) return true;
    }
    return false;
}

// A colon counts too, so "C:foo.dll" is treated as a name with a folder.
bool HasFolder(std::u16string_view name) { return name.find_first_of(u"\\/:") != std::u16string_view::npos; }

// Linear scan over the non-builtin modules in ascending handle order. When two loaded files share
// a file name from different folders, the one with the lower handle is returned.
std::shared_ptr<Module> FindLoadedByName(Loader& loader, std::u16string_view name) {
    auto key = ModuleKey(name);
    for (auto& [base, module] : loader.modules) {
        if (module->builtin) continue;
        if (ModuleKey(module->windowsPath) == key) return module;
    }
    return nullptr;
}

// Finds the file a module name stands for; the Windows path and host path on success.
bool ResolveModuleFile(std::u16string_view name, std::u16string& windowsPath, fs::path& host) {
    std::u16string file(name);
    // Appends ".dll" when the file part has no dot. With no separator, find_last_of gives npos and
    // npos + 1 wraps to 0, so the whole name is searched. A trailing dot is dropped instead.
    if (ModuleKey(name).size() > 0 && file.find(u'.', file.find_last_of(u"\\/") + 1) == std::u16string::npos) {
        file += u".dll";
    } else if (!file.empty() && file.back() == u'.') {
        file.pop_back();
    }
    std::vector<std::u16string> candidates;
    // A name starting with a drive letter is taken as it is, and any other name with a folder is
    // joined to the current folder. A bare name is tried in the program's folder, then System32,
    // then the Windows folder, then the current folder, and the first regular file found wins.
    if (HasFolder(file)) {
        if (file.size() >= 2 && file[1] == u':') {
            candidates.push_back(file);
        } else {
            candidates.push_back(CurrentFolder() + u"\\" + file);
        }
    } else {
        candidates.push_back(FolderOf(Start().programPath) + u"\\" + file);
        candidates.push_back(u"C:\\Windows\\System32\\" + file);
        candidates.push_back(u"C:\\Windows\\" + file);
        candidates.push_back(CurrentFolder() + u"\\" + file);
    }
    for (auto& candidate : candidates) {
        fs::path mapped;
        if (!MapPath(std::u16string_view(candidate), mapped)) continue;
        std::error_code ec;
        if (fs::is_regular_file(mapped, ec)) {
            host = mapped;
            // Prefers the canonical Windows form of the mapped file and falls back to the
            // candidate as written.
            windowsPath = WindowsPathOf(mapped);
            if (windowsPath.empty()) windowsPath = candidate;
            return true;
        }
    }
    return false;
}

// dlsym on a library handle also searches that library's dependencies, so a symbol is accepted
// only if dladdr places it in this module. For the program, any symbol found is accepted, because
// its handle can be the fixed fallback rather than a real base.
bool SymbolBelongsTo(const Module& module, void* symbol) {
    if (!symbol) return false;
    if (module.handle == TheLoader().programModule->handle) return true;
    Dl_info info{};
    return dladdr(symbol, &info) != 0 && reinterpret_cast<HMODULE>(info.dli_fbase) == module.handle;
}

void* OwnSymbol(const Module& module, const char* name) {
    void* symbol = dlsym(module.dl, name);
    return SymbolBelongsTo(module, symbol) ? symbol : nullptr;
}

// A null handle means the program, as GetModuleHandle(NULL) does.
std::shared_ptr<Module> FindByHandle(Loader& loader, HMODULE handle) {
    if (!handle) return loader.programModule;
    auto it = loader.modules.find(reinterpret_cast<uintptr_t>(handle));
    return it == loader.modules.end() ? nullptr : it->second;
}

HMODULE Load(std::u16string_view name, DWORD flags) {
    if (name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& loader = TheLoader();
    std::lock_guard guard(loader.lock);
    // Platform names take no reference. FreeLibrary on the platform handle returns TRUE because
    // the record is builtin.
    if (!HasFolder(name) && IsPlatformName(name)) return loader.platformModule->handle;
    // A system library named by its path in the system folder is the platform too.
    if (HasFolder(name) && IsPlatformName(name) &&
        EqualsIgnoreCase(std::u16string_view(FolderOf(name)), std::u16string_view(u"C:\\Windows\\System32")))
        return loader.platformModule->handle;
    if (!HasFolder(name)) {
        // Only bare names are reused by name. A path always resolves the file, and reuse then
        // happens through the device and inode check below.
        if (auto loaded = FindLoadedByName(loader, name)) {
            ++loaded->references;
            return loaded->handle;
        }
    }
    std::u16string windowsPath;
    fs::path host;
    if (!ResolveModuleFile(name, windowsPath, host)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // The same file reached by two paths, such as a full path and a bare name found in the program
    // folder, shares one record through its device and inode.
    for (auto& [base, module] : loader.modules) {
        if (!module->builtin && module->device == st.st_dev && module->inode == st.st_ino) {
            ++module->references;
            return module->handle;
        }
    }
    // RTLD_NOW resolves everything up front, so a missing dependency fails here as
    // ERROR_BAD_EXE_FORMAT. RTLD_LOCAL keeps this module's symbols out of the global scope.
    void* dl = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    auto module = std::make_shared<Module>();
    module->dl = dl;
    module->host = host;
    module->windowsPath = windowsPath;
    module->references = 1;
    module->device = st.st_dev;
    module->inode = st.st_ino;
    uintptr_t base = LoadBase(dl);
    // The load base becomes the handle, or the dl pointer when the base reads as 0.
    module->handle = reinterpret_cast<HMODULE>(base ? base : reinterpret_cast<uintptr_t>(dl));
    if (loader.modules.count(reinterpret_cast<uintptr_t>(module->handle))) {
        // The same object under another file (a hard link): one module.
        auto existing = loader.modules[reinterpret_cast<uintptr_t>(module->handle)];
        dlclose(dl);
        ++existing->references;
        return existing->handle;
    }
    // With these flags the object is still dlopened, so its ELF initializers run; only the Windows
    // entry point is skipped.
    bool runEntry = !(flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE |
                               LOAD_LIBRARY_AS_IMAGE_RESOURCE | DONT_RESOLVE_DLL_REFERENCES));
    // DllMain is preferred over DllEntryPoint. OwnSymbol rejects an entry point that belongs to a
    // dependency.
    module->entry = reinterpret_cast<EntryPoint>(OwnSymbol(*module, "DllMain"));
    if (!module->entry) module->entry = reinterpret_cast<EntryPoint>(OwnSymbol(*module, "DllEntryPoint"));
    if (!runEntry) module->entry = nullptr;
    // Registered before attach runs, so the entry point can find its own handle through
    // GetModuleHandle or GetProcAddress. The recursive lock lets it call back into the loader on
    // the same thread.
    loader.modules[reinterpret_cast<uintptr_t>(module->handle)] = module;
    if (module->entry && !module->entry(reinterpret_cast<HINSTANCE>(module->handle), DLL_PROCESS_ATTACH, nullptr)) {
        // A refused attach: the module is told it goes, and is unloaded.
        module->entry(reinterpret_cast<HINSTANCE>(module->handle), DLL_PROCESS_DETACH, nullptr);
        loader.modules.erase(reinterpret_cast<uintptr_t>(module->handle));
        dlclose(dl);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return module->handle;
}

}  // namespace

// Sends DLL_PROCESS_DETACH with a non-null reserved argument to each non-builtin module that still
// has an entry and references. Pinned modules are included. entry is cleared so no later
// FreeLibrary detaches a module twice. Modules stay mapped and registered.
void DetachAllModules() {
    auto& loader = TheLoader();
    std::lock_guard guard(loader.lock);
    for (auto& [base, module] : loader.modules) {
        if (module->builtin || !module->entry || module->references == 0) continue;
        module->entry(reinterpret_cast<HINSTANCE>(module->handle), DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));
        module->entry = nullptr;
    }
}

}  // namespace platform::kernel

namespace platform {

// The host path is returned; a null handle gives the program's path.
bool ModuleHostPath(HMODULE handle, fs::path& hostPath) {
    auto& loader = kernel::TheLoader();
    std::lock_guard guard(loader.lock);
    auto module = kernel::FindByHandle(loader, handle);
    if (!module) return false;
    hostPath = module->host;
    return true;
}

// Same own-symbol rule as GetProcAddress, but with no ordinals and no hook.
void* ModuleSymbol(HMODULE handle, const char* name) {
    auto& loader = kernel::TheLoader();
    std::lock_guard guard(loader.lock);
    auto module = kernel::FindByHandle(loader, handle);
    return module && name ? kernel::OwnSymbol(*module, name) : nullptr;
}

// Does not treat null as the program; an unknown handle reports 0, and builtins report 1.
unsigned ModuleReferenceCount(HMODULE handle) {
    auto& loader = kernel::TheLoader();
    std::lock_guard guard(loader.lock);
    auto it = loader.modules.find(reinterpret_cast<uintptr_t>(handle));
    return it == loader.modules.end() ? 0 : it->second->references;
}

}  // namespace platform

namespace platform::module_hooks {
namespace {
// The hook GetProcAddress hands every export it finds to; null when none is installed.
std::atomic<ProcAddressHook> g_procAddressHook{nullptr};
}  // namespace

// The release store pairs with the acquire load in GetProcAddress.
void SetProcAddressHook(ProcAddressHook hook) { g_procAddressHook.store(hook, std::memory_order_release); }

}  // namespace platform::module_hooks

using namespace platform::kernel;
using platform::module_hooks::g_procAddressHook;

extern "C" {

HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD flags) {
    return Load(platform::WideView(fileName), flags);
}

HMODULE WINAPI LoadLibraryExA(LPCSTR fileName, HANDLE, DWORD flags) {
    // A null name becomes an empty string, which Load rejects with ERROR_INVALID_PARAMETER.
    return Load(fileName ? FromAnsi(fileName) : std::u16string(), flags);
}

HMODULE WINAPI LoadLibraryW(LPCWSTR fileName) { return LoadLibraryExW(fileName, nullptr, 0); }

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) { return LoadLibraryExA(fileName, nullptr, 0); }

// For example, a module loaded twice goes from 2 to 1 on the first call, and the second call
// unloads it. Builtin and pinned modules return TRUE with the count unchanged. The local
// shared_ptr keeps the record alive past erase, up to dlclose.
BOOL WINAPI FreeLibrary(HMODULE handle) {
    auto& loader = TheLoader();
    std::lock_guard guard(loader.lock);
    auto it = loader.modules.find(reinterpret_cast<uintptr_t>(handle));
    if (!handle || it == loader.modules.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto module = it->second;
    if (module->builtin || module->pinned) return TRUE;
    if (--module->references > 0) return TRUE;
    if (module->entry) module->entry(reinterpret_cast<HINSTANCE>(module->handle), DLL_PROCESS_DETACH, nullptr);
    loader.modules.erase(it);
    dlclose(module->dl);
    return TRUE;
}

// The handle is checked before the name. An ordinal, meaning an IS_INTRESOURCE value, is looked up
// in the module's WinOrdinalEntry table, which ends at an entry whose ordinal is 0. For example,
// (LPCSTR)3 finds the entry with ordinal 3, and its name is then resolved by dlsym. Ordinal 0
// never matches.
FARPROC WINAPI GetProcAddress(HMODULE handle, LPCSTR procName) {
    HMODULE owner = nullptr;
    const char* name = procName;
    void* symbol = nullptr;
    {
        auto& loader = TheLoader();
        std::lock_guard guard(loader.lock);
        auto module = FindByHandle(loader, handle);
        if (!module) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        if (!procName) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        if (IS_INTRESOURCE(procName)) {
            auto ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(procName));
            auto* table = static_cast<const WinOrdinalEntry*>(OwnSymbol(*module, WIN_ORDINAL_TABLE_SYMBOL));
            name = nullptr;
            for (; ordinal && table && table->ordinal; ++table) {
                if (table->ordinal == ordinal) {
                    name = table->name;
                    break;
                }
            }
            if (!name) {
                SetLastError(ERROR_PROC_NOT_FOUND);
                return nullptr;
            }
        }
        symbol = OwnSymbol(*module, name);
        if (!symbol) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        // The handle is copied out so the hook can be given it after the lock is released.
        owner = module->handle;
    }
    // The test hook (platform/module_hooks.h) sees the export found and answers in its place.
    // It runs after the loader lock is released, so that it may load modules and look exports
    // up itself without holding up other threads' loads.
    const auto found = reinterpret_cast<FARPROC>(symbol);
    if (auto hook = g_procAddressHook.load(std::memory_order_acquire)) return hook(owner, name, found);
    return found;
}

// Takes no reference. A bare name is tried against the platform names, then loaded modules, then
// the program's file name. A name with a folder must equal a loaded module's Windows path,
// ignoring case, so it never returns the platform or the program.
HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
    auto& loader = TheLoader();
    std::lock_guard guard(loader.lock);
    if (!moduleName) return loader.programModule->handle;
    auto name = platform::WideView(moduleName);
    if (!HasFolder(name)) {
        if (IsPlatformName(name)) return loader.platformModule->handle;
        if (auto loaded = FindLoadedByName(loader, name)) return loaded->handle;
        // For example, a program at "C:\\app\\game.exe" matches "GAME.EXE", but "game" becomes
        // "game.dll" and does not match.
        if (ModuleKey(name) == ModuleKey(Start().programPath)) return loader.programModule->handle;
    } else {
        for (auto& [base, module] : loader.modules) {
            if (!module->builtin && platform::EqualsIgnoreCase(std::u16string_view(module->windowsPath), name)) {
                return module->handle;
            }
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    if (!moduleName) return GetModuleHandleW(nullptr);
    auto wide = FromAnsi(moduleName);
    return GetModuleHandleW(wide.c_str());
}

// With FROM_ADDRESS, moduleName is read as an address inside the module. By default a non-builtin
// module gains a reference. UNCHANGED_REFCOUNT leaves the count as it is. PIN marks the module
// pinned, so FreeLibrary stops lowering its count.
BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* result) {
    if (!result) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *result = nullptr;
    auto& loader = TheLoader();
    std::lock_guard guard(loader.lock);
    HMODULE handle = nullptr;
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
        Dl_info info{};
        if (!moduleName || dladdr(reinterpret_cast<const void*>(moduleName), &info) == 0) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        handle = reinterpret_cast<HMODULE>(info.dli_fbase);
        if (!loader.modules.count(reinterpret_cast<uintptr_t>(handle))) {
            // An address in the program, whose handle may be a stand-in value.
            std::error_code ec;
            if (info.dli_fname && fs::equivalent(info.dli_fname, loader.programModule->host, ec)) {
                handle = loader.programModule->handle;
            } else {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return FALSE;
            }
        }
    } else {
        // GetModuleHandleW sets the error itself, and it may take the recursive lock again on this
        // thread.
        handle = GetModuleHandleW(moduleName);
        if (!handle) return FALSE;
    }
    if (!(flags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN))) {
        auto module = FindByHandle(loader, handle);
        if (module && !module->builtin) ++module->references;
    } else if (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) {
        // Pinned, not made builtin: it is still found by name and detached at exit.
        auto module = FindByHandle(loader, handle);
        if (module) module->pinned = true;
    }
    *result = handle;
    return TRUE;
}

// The program reports Start().programPath rather than its host path, and every other module
// reports its Windows path.
DWORD WINAPI GetModuleFileNameW(HMODULE handle, LPWSTR fileName, DWORD size) {
    std::u16string path;
    {
        auto& loader = TheLoader();
        std::lock_guard guard(loader.lock);
        auto module = FindByHandle(loader, handle);
        if (!module) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = module == loader.programModule ? Start().programPath : module->windowsPath;
    }
    return CopyTruncated(path, fileName, size);
}

DWORD WINAPI GetModuleFileNameA(HMODULE handle, LPSTR fileName, DWORD size) {
    // Room for the longest Windows path; only the n characters written are converted.
    std::vector<WCHAR> wide(32768);
    DWORD n = GetModuleFileNameW(handle, wide.data(), static_cast<DWORD>(wide.size()));
    if (n == 0) return 0;
    return CopyTruncated(ToAnsi(std::u16string_view(wide.data(), n)), fileName, size);
}

// Returns TRUE and does nothing; entry points here are only ever called with process attach and
// detach.
BOOL WINAPI DisableThreadLibraryCalls(HMODULE) { return TRUE; }

}  // extern "C"
