// INF files: reading their sections, handles holding several of them, and what a handle
// tells of each file (its path, its original name and catalog).
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/machine.h"
#include "platform/text.h"
#include "win/errors.h"
#include "win/files.h"
#include "win/setupapi.h"

namespace platform {
namespace {

// Reads INF files and reports on them through the setup API calls. ReadInf loads an INF through
// MapPath, checks its section lines, reads Signature and CatalogFile from [Version], and takes the
// original INF and catalog names from a neighbouring .pnf file when one exists. SetupOpenInfFileA
// makes an InfHandle holding one file, and SetupOpenAppendInfFileA adds more read with the
// handle's style. SetupGetInfInformationA packs those files, or one file named by absolute path,
// into the VersionData of an SP_INF_INFORMATION. The two query calls unpack an entry with InfAt,
// so they need a buffer that call has filled. Section contents other than [Version] are not kept.
struct InfFile {
    std::string path;  // full Windows path
    std::string originalName, originalCatalog;
};

class InfHandle : public KernelObject {
public:
    // Appended files are read with this style, which SetupOpenInfFileA sets from its argument.
    DWORD style = INF_STYLE_WIN4;
    // Files are kept in open order, which is the index the query calls use.
    std::vector<InfFile> files;
};

std::string Trim(std::string text) {
    const char* blanks = " \t\r\n";
    // For an all-blank line find_first_not_of gives npos, so everything is erased, and the second
    // erase then has nothing left to remove.
    text.erase(0, text.find_first_not_of(blanks));
    auto end = text.find_last_not_of(blanks);
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// A line without its comment (a ';' outside quotes).
std::string WithoutComment(const std::string& line) {
    // A quote toggles quoted mode. Example: `a = "x;y" ; note` is cut at the second ';' only.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ';' && !quoted) return line.substr(0, i);
    }
    return line;
}

std::string Unquoted(std::string value) {
    value = Trim(value);
    // Quotes are removed only when both ends carry one, and only one pair is removed.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

bool Same(const std::string& a, const char* b) { return EqualsIgnoreCase(std::string_view(a), std::string_view(b)); }

std::string FileNameOf(const std::string& path) {
    auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FullPath(const std::string& name) {
    // Only a drive-letter form such as "C:\x.inf" counts as full. Anything else is appended to the
    // current directory, so "a.inf" in "C:\drv" gives "C:\drv\a.inf".
    if (name.size() >= 2 && name[1] == ':') return name;
    WCHAR folder[MAX_PATH] = {};
    DWORD n = GetCurrentDirectoryW(MAX_PATH, folder);
    // A result of MAX_PATH or more means the folder did not fit, so the name is returned without a
    // base.
    std::string base = n < MAX_PATH ? ToUtf8(std::u16string_view(folder, n)) : std::string();
    if (!base.empty() && base.back() != '\\') base += '\\';
    return base + name;
}

bool ReadText(const std::string& windowsPath, std::string& text) {
    std::filesystem::path host;
    if (!MapPath(std::string_view(windowsPath), host)) return false;
    // Reading in binary keeps "\r" at line ends, and Trim removes it later.
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Reads one INF: its [Version] signature and catalog; the error and its line on failure.
DWORD ReadInf(const std::string& name, DWORD style, InfFile& out, UINT& errorLine) {
    // The error line is reset first, so success and failures without a line report 0.
    errorLine = 0;
    out.path = FullPath(name);
    std::string text;
    // Any failure to map or open the file is reported as ERROR_FILE_NOT_FOUND.
    if (!ReadText(out.path, text)) return ERROR_FILE_NOT_FOUND;
    std::istringstream lines(text);
    std::string line, section, signature, catalog;
    bool anySection = false;
    UINT number = 0;
    while (std::getline(lines, line)) {
        // The number counts every physical line, blanks and comments included, starting at 1.
        ++number;
        line = Trim(WithoutComment(line));
        if (line.empty()) continue;
        if (line.front() == '[') {
            auto close = line.find(']');
            if (close == std::string::npos) {
                errorLine = number;
                return ERROR_BAD_SECTION_NAME_LINE;
            }
            // close - 1 is the name's length including blanks, so "[]" gives 0 and a 256-character
            // name fails.
            if (close - 1 > 255) {
                errorLine = number;
                return ERROR_SECTION_NAME_TOO_LONG;
            }
            section = Trim(line.substr(1, close - 1));
            anySection = true;
            continue;
        }
        // Any non-blank line before the first section header is an error.
        if (!anySection) {
            errorLine = number;
            return ERROR_EXPECTED_SECTION_NAME;
        }
        auto equals = line.find('=');
        // Only key=value lines of [Version] are read. Lines in other sections are skipped without
        // further checks.
        if (!Same(section, "Version") || equals == std::string::npos) continue;
        std::string key = Trim(line.substr(0, equals)), value = Unquoted(line.substr(equals + 1));
        if (Same(key, "Signature")) signature = value;
        // A plain CatalogFile wins in either order, because the .NTamd64 key fills the catalog
        // only while it is still empty.
        if (Same(key, "CatalogFile") || (Same(key, "CatalogFile.NTamd64") && catalog.empty())) catalog = value;
    }
    // A file of blanks and comments only has no section at all.
    if (!anySection) return ERROR_GENERAL_SYNTAX;
    const bool win4 = Same(signature, "$Windows NT$") || Same(signature, "$Chicago$") || Same(signature, "$Windows 95$");
    // The file fails unless the requested style includes INF_STYLE_WIN4 and the signature is one
    // of these three, compared without regard to case.
    if (!(style & INF_STYLE_WIN4) || !win4) return ERROR_WRONG_INF_STYLE;
    // These defaults stand unless the .pnf file names others.
    out.originalName = FileNameOf(out.path);
    out.originalCatalog = catalog;
    // The precompiled companion keeps what the INF was called before it was installed.
    std::string pnfPath = out.path;
    const auto dot = pnfPath.find_last_of('.'), slash = pnfPath.find_last_of("\\/");
    // The extension is cut only when the dot follows the last separator. Example: "C:\drv\x.inf"
    // gives "C:\drv\x.pnf", while "C:\a.b\inf" keeps its whole name.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) pnfPath = pnfPath.substr(0, dot);
    std::string pnf;
    // The .pnf file is optional and is read as plain key=value lines.
    if (ReadText(pnfPath + ".pnf", pnf)) {
        std::istringstream entries(pnf);
        while (std::getline(entries, line)) {
            auto equals = line.find('=');
            if (equals == std::string::npos) continue;
            std::string key = Trim(line.substr(0, equals)), value = Trim(line.substr(equals + 1));
            // An empty OriginalInfName is ignored, but an empty OriginalCatalogName clears the
            // catalog.
            if (Same(key, "OriginalInfName") && !value.empty()) out.originalName = value;
            if (Same(key, "OriginalCatalogName")) out.originalCatalog = value;
        }
    }
    return ERROR_SUCCESS;
}

// The opaque part of SP_INF_INFORMATION: for each INF its path, original name and
// original catalog, each a length and its bytes.
std::vector<BYTE> VersionData(const std::vector<InfFile>& files) {
    // Each text is a 4-byte length in host byte order followed by its bytes without a terminator.
    // Example: a path of 8 characters takes 12 bytes.
    std::vector<BYTE> out;
    auto put = [&](const std::string& text) {
        DWORD n = static_cast<DWORD>(text.size());
        out.insert(out.end(), reinterpret_cast<BYTE*>(&n), reinterpret_cast<BYTE*>(&n) + 4);
        out.insert(out.end(), text.begin(), text.end());
    };
    for (const auto& f : files) {
        put(f.path);
        put(f.originalName);
        put(f.originalCatalog);
    }
    return out;
}

// The INF at `index` of an SP_INF_INFORMATION; false when there is none.
bool InfAt(const SP_INF_INFORMATION* info, UINT index, InfFile& file) {
    if (!info || index >= info->InfCount) return false;
    const BYTE* at = info->VersionData;
    auto take = [&](std::string& text) {
        DWORD n = 0;
        std::memcpy(&n, at, 4);
        text.assign(reinterpret_cast<const char*>(at + 4), n);
        at += 4 + n;
    };
    // Records are walked from the start, each one overwriting `file`, so the last one read is the
    // one at `index`.
    for (UINT i = 0; i <= index; ++i) {
        take(file.path);
        take(file.originalName);
        take(file.originalCatalog);
    }
    return true;
}

void CopyText(char* to, const std::string& text) {
    // At most 259 bytes plus the terminator fit the MAX_PATH-sized name fields, and longer text is
    // cut.
    size_t n = std::min<size_t>(text.size(), 259);
    std::memcpy(to, text.data(), n);
    to[n] = 0;
}

}  // namespace
}  // namespace platform

using namespace platform;

extern "C" {

HINF WINAPI SetupOpenInfFileA(PCSTR fileName, PCSTR, DWORD infStyle, PUINT errorLine) {
    // A null or empty name is rejected before any file is read.
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto handle = std::make_shared<InfHandle>();
    handle->style = infStyle;
    InfFile file;
    UINT line = 0;
    DWORD error = ReadInf(fileName, infStyle, file, line);
    // The error line is reported whether the read succeeds or fails.
    if (errorLine) *errorLine = line;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    handle->files.push_back(std::move(file));
    return InsertHandle(handle);
}

BOOL WINAPI SetupOpenAppendInfFileA(PCSTR fileName, HINF inf, PUINT errorLine) {
    auto handle = LookupHandleAs<InfHandle>(inf);
    if (!handle) return FALSE;
    if (!fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    InfFile file;
    UINT line = 0;
    // A failed read leaves the handle's existing files as they were.
    DWORD error = ReadInf(fileName, handle->style, file, line);
    if (errorLine) *errorLine = line;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    handle->files.push_back(std::move(file));
    return TRUE;
}

void WINAPI SetupCloseInfFile(HINF inf) {
    // Only an INF handle is removed, and any other handle is left alone.
    if (LookupHandleAs<InfHandle>(inf)) RemoveHandle(inf);
}

BOOL WINAPI SetupGetInfInformationA(LPCVOID infSpec, DWORD searchControl, PSP_INF_INFORMATION returnBuffer,
                                    DWORD returnBufferSize, PDWORD requiredSize) {
    std::vector<InfFile> files;
    DWORD style = INF_STYLE_WIN4;
    if (searchControl == INFINFO_INF_SPEC_IS_HINF) {
        auto handle = LookupHandleAs<InfHandle>(const_cast<void*>(infSpec));
        if (!handle) return FALSE;
        files = handle->files;
        style = handle->style;
    } else if (searchControl == INFINFO_INF_NAME_IS_ABSOLUTE && infSpec) {
        InfFile file;
        UINT line = 0;
        // A file named by absolute path is always read with INF_STYLE_WIN4.
        DWORD error = ReadInf(static_cast<const char*>(infSpec), INF_STYLE_WIN4, file, line);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return FALSE;
        }
        files.push_back(std::move(file));
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<BYTE> data = VersionData(files);
    // The size counts the fixed header up to VersionData plus the packed data.
    const DWORD needed = static_cast<DWORD>(offsetof(SP_INF_INFORMATION, VersionData) + data.size());
    if (requiredSize) *requiredSize = needed;
    // With no buffer the call only reports the size, and it succeeds.
    if (!returnBuffer) return TRUE;  // the size only
    if (returnBufferSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    returnBuffer->InfStyle = style;
    returnBuffer->InfCount = static_cast<DWORD>(files.size());
    std::memcpy(returnBuffer->VersionData, data.data(), data.size());
    return TRUE;
}

BOOL WINAPI SetupQueryInfFileInformationA(PSP_INF_INFORMATION infInformation, UINT infIndex, PSTR returnBuffer,
                                          DWORD returnBufferSize, PDWORD requiredSize) {
    InfFile file;
    if (!InfAt(infInformation, infIndex, file)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The path plus its terminator, which the copy below includes.
    const DWORD needed = static_cast<DWORD>(file.path.size() + 1);
    if (requiredSize) *requiredSize = needed;
    if (!returnBuffer) return TRUE;
    if (returnBufferSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(returnBuffer, file.path.c_str(), needed);
    return TRUE;
}

BOOL WINAPI SetupQueryInfOriginalFileInformationA(PSP_INF_INFORMATION infInformation, UINT infIndex,
                                                  PSP_ALTPLATFORM_INFO, PSP_ORIGINAL_FILE_INFO_A originalFileInfo) {
    // The structure's size is checked before the index is looked up.
    if (!originalFileInfo || originalFileInfo->cbSize != sizeof(SP_ORIGINAL_FILE_INFO_A)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    InfFile file;
    if (!InfAt(infInformation, infIndex, file)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CopyText(originalFileInfo->OriginalInfName, file.originalName);
    CopyText(originalFileInfo->OriginalCatalogName, file.originalCatalog);
    return TRUE;
}

}  // extern "C"
