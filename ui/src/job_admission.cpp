// Job admission: every job that carries a device mode is held with a message, and the
// bounded message formatting it uses.
#include <cstdio>
#include <string>

#include "common/helper_libraries.h"
#include "exports.h"
#include "model_data.h"
#include "printer_properties.h"

namespace ui {

namespace {

// Widens the ASCII characters that snprintf writes into the 24-character buffer onto the end of
// out, one char16_t per char.
void AppendNumber(std::u16string& out, const char* format, long long value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, format, value);
    for (const char* c = digits; *c; ++c) out.push_back(static_cast<char16_t>(*c));
}

}  // namespace

// Builds the whole message first, then copies it out. %! loads a string resource by id from
// instance. %s appends a wide string, and a null one is skipped. %c appends one character, and %d,
// %u, %x and %X append a DWORD. Any other character after % is copied, so %% gives one %. A lone
// trailing % ends the scan.
DWORD FormatResourceMessageV(HINSTANCE instance, LPWSTR text, DWORD size, DWORD* needed, LPCWSTR format,
                             va_list arguments) {
    std::u16string out;
    for (const WCHAR* f = format; f && *f; ++f) {
        if (*f != u'%') {
            out.push_back(*f);
            continue;
        }
        // Skips the %, and stops at the terminator so a trailing % reads nothing past the end.
        if (!*++f) break;
        switch (*f) {
            case u'!': {
                WCHAR string[RESOURCE_MESSAGE_STRING_CHARS] = {};
                const UINT id = va_arg(arguments, UINT);
                if (instance && LoadStringW(instance, id, string, RESOURCE_MESSAGE_STRING_CHARS) > 0) out += string;
                break;
            }
            case u'd': AppendNumber(out, "%lld", static_cast<LONG>(va_arg(arguments, DWORD))); break;
            case u'u': AppendNumber(out, "%llu", va_arg(arguments, DWORD)); break;
            case u'x': AppendNumber(out, "%llx", va_arg(arguments, DWORD)); break;
            case u'X': AppendNumber(out, "%llX", va_arg(arguments, DWORD)); break;
            case u'c': out.push_back(static_cast<WCHAR>(va_arg(arguments, int))); break;
            case u's': {
                const WCHAR* s = va_arg(arguments, const WCHAR*);
                if (s) out += s;
                break;
            }
            default: out.push_back(*f); break;
        }
    }
    // The needed count includes the terminator: a 10-character message reports 11, even when no
    // buffer is given.
    if (needed) *needed = static_cast<DWORD>(out.size() + 1);
    if (!text || size == 0) return 0;
    // Truncates to size - 1 characters: with size 5 and a 10-character message, 4 are copied and
    // text[4] is 0. The return value excludes the terminator.
    const DWORD written = out.size() < size - 1 ? static_cast<DWORD>(out.size()) : size - 1;
    for (DWORD i = 0; i < written; ++i) text[i] = out[i];
    text[written] = 0;
    text[size - 1] = 0;
    return written;
}

DWORD FormatResourceMessage(HINSTANCE instance, LPWSTR text, DWORD size, DWORD* needed, LPCWSTR format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const DWORD written = FormatResourceMessageV(instance, text, size, needed, format, arguments);
    va_end(arguments);
    return written;
}

}  // namespace ui

extern "C" BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO request) {
    // Without a request or a device mode the job is allowed. Otherwise it is always held.
    if (!request || !request->pDevMode) return TRUE;
    PrinterDescription* description = ui::AcquireModelData(request->hPrinter);
    // The messages live in the resource library beside the driver.
    HMODULE resources = LoadResourceLibrary(request->hPrinter);
    // If the library failed to load, %! appends nothing and the error string is left empty.
    ui::FormatResourceMessage(resources, request->pszErrorStr, request->cchErrorStr, &request->cchNeeded, u"%!",
                              description ? IDS_JOB_HELD : IDS_JOB_HELD_NO_DESCRIPTION);
    if (resources) FreeLibrary(resources);
    if (description) ui::ReleaseModelData(description);
    return FALSE;
}
