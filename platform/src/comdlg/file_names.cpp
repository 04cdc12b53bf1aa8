// The file dialogs' reading of filter lists and initial names, and their name checks.
#include "comdlg/file_names.h"

#include "comdlg/dialog_frame.h"

namespace platform::comdlg {
namespace {

// One zero-terminated string from `at`, never reading at or past `limit`; false when
// none ends before it.
bool ReadPart(LPCWSTR text, size_t& at, size_t limit, std::u16string& out) {
    out.clear();
    while (at < limit) {
        char16_t c = text[at++];
        if (c == 0) return true;
        out += c;
    }
    return false;
}

}  // namespace

bool ReadFilterList(LPCWSTR filter, std::vector<FilterPair>& pairs) {
    pairs.clear();
    if (!filter) return true;
    size_t at = 0;
    for (;;) {
        if (at >= kMaxFilterChars) return false;
        if (filter[at] == 0) return true;  // the closing empty string
        FilterPair pair;
        if (!ReadPart(filter, at, kMaxFilterChars, pair.description)) return false;
        if (!ReadPart(filter, at, kMaxFilterChars, pair.pattern) || pair.pattern.empty()) return false;
        pairs.push_back(std::move(pair));
    }
}

bool ReadBounded(LPCWSTR text, DWORD size, std::u16string& out) {
    size_t at = 0;
    return ReadPart(text, at, size, out);
}

bool HasWildcards(std::u16string_view name) { return name.find_first_of(u"*?") != std::u16string_view::npos; }

bool ValidPathCharacters(std::u16string_view path, bool allowWildcards) {
    size_t start = path.size() >= 2 && path[1] == u':' ? 2 : 0;
    for (size_t i = start; i < path.size(); ++i) {
        char16_t c = path[i];
        if (c < 0x20) return false;
        switch (c) {
            case u'<': case u'>': case u':': case u'"': case u'|': return false;
            case u'*': case u'?':
                if (!allowWildcards) return false;
                break;
            default: break;
        }
    }
    return true;
}

size_t ExtensionOffset(std::u16string_view path) {
    size_t name = NameOffset(path);
    size_t dot = path.find_last_of(u'.');
    if (dot == std::u16string_view::npos || dot < name) return std::u16string_view::npos;
    return dot + 1;
}

}  // namespace platform::comdlg
