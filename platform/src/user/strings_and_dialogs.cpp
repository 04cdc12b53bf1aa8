// Strings and dialog templates from a module's resources.
//
// A string table block (RT_STRING, name = id / 16 + 1) holds 16 strings, each a u16
// length and that many UTF-16 characters.
#include <algorithm>

#include "user/dialog_internal.h"

namespace platform::user {
namespace {

// The string's characters inside the resource; false when there is no such string.
bool FindString(HINSTANCE instance, UINT id, const WCHAR*& text, size_t& length) {
    // The block name is the id's upper bits plus one and the index within it is the low four bits:
    // id 35 gives block 3 and index 3, so strings 0 to 2 of that block are skipped before string 3
    // is read.
    HRSRC block = FindResourceW(instance, MAKEINTRESOURCEW((id >> 4) + 1), RT_STRING);
    if (!block) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return false;
    }
    auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, block)));
    size_t size = SizeofResource(instance, block);
    size_t at = 0;
    for (UINT i = 0; i <= (id & 15); ++i) {
        if (size - at < 2 || at > size) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return false;
        }
        WORD count;
        // The length is copied bytewise because the resource data need not be aligned for a WORD
        // read.
        std::copy_n(data + at, 2, reinterpret_cast<BYTE*>(&count));
        // A length that would run past the end of the block counts as a missing string, so nothing
        // reads outside the resource.
        if ((size - at - 2) / 2 < count) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return false;
        }
        if (i == (id & 15)) {
            text = reinterpret_cast<const WCHAR*>(data + at + 2);
            length = count;
            // An empty string counts as missing, as it does for every string the block leaves out.
            if (count == 0) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return count != 0;
        }
        // Each entry takes two bytes for its length plus two per character.
        at += 2 + 2 * static_cast<size_t>(count);
    }
    return false;
}

// The template's numeric id, or 0 when the template is named by a string.
WORD NumberOf(LPCWSTR name) {
    return IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<uintptr_t>(name)) : 0;
}

// True only when the dialog template was found and its data locked; size is the resource's size in
// bytes.
bool FindTemplate(HINSTANCE instance, LPCWSTR name, const void*& bytes, size_t& size) {
    HRSRC resource = FindResourceW(instance, name, RT_DIALOG);
    if (!resource) return false;
    bytes = LockResource(LoadResource(instance, resource));
    size = SizeofResource(instance, resource);
    return bytes != nullptr;
}

}  // namespace
}  // namespace platform::user

using namespace platform::user;

extern "C" {

INT WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, INT bufferMax) {
    if (!buffer || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const WCHAR* text = nullptr;
    size_t length = 0;
    // A missing string leaves an empty, terminated buffer when there is room for the terminator.
    if (!FindString(instance, id, text, length)) {
        if (bufferMax > 0) buffer[0] = 0;
        return 0;
    }
    // With bufferMax 0 the buffer receives a pointer to the characters inside the resource. The
    // result is their count, and that text has no terminator.
    if (bufferMax == 0) {
        *reinterpret_cast<const WCHAR**>(buffer) = text;
        return static_cast<INT>(length);
    }
    // The characters are copied bytewise: inside the resource they need not be aligned.
    size_t n = std::min(length, static_cast<size_t>(bufferMax - 1));
    // One character is kept for the terminator: a 10-character string with bufferMax 5 copies 4
    // characters and returns 4.
    std::copy_n(reinterpret_cast<const BYTE*>(text), n * 2, reinterpret_cast<BYTE*>(buffer));
    buffer[n] = 0;
    return static_cast<INT>(n);
}

HWND WINAPI CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
    const void* bytes = nullptr;
    size_t size = 0;
    if (!FindTemplate(instance, templateName, bytes, size)) return nullptr;
    return CreateDialogFromTemplate(instance, bytes, size, parent, proc, param, false, NumberOf(templateName));
}

INT_PTR WINAPI DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
    const void* bytes = nullptr;
    size_t size = 0;
    // A missing template makes the modal call answer -1.
    if (!FindTemplate(instance, templateName, bytes, size)) return -1;
    return RunModal(instance, bytes, size, parent, proc, param, NumberOf(templateName));
}

}  // extern "C"
