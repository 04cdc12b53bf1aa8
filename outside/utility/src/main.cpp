// The utility program: draws a text label into a 1-bit bitmap file for the graphics library
// when no display is available, then exits.
//   <stem>UTIL.EXE /F "output file" /T "text" /W width /H height
// Exit code 0 when the file was written; 1 for a bad command line; 2 when the label cannot be
// drawn; 3 when the file cannot be written.
#include <cstdlib>
#include <string>
#include <vector>

#include "helpers/machine_files.h"
#include "label_text.h"
#include "platform/text.h"
#include "windows.h"

namespace {

bool ParseSize(const std::u16string& text, int& value) {
    if (text.empty() || text.size() > 5) return false;
    value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    return value > 0 && value <= 0x7FFF;
}

}  // namespace

int wmain(int argc, WCHAR** argv) {
    std::u16string file, text;
    int width = 0, height = 0;
    bool haveFile = false, haveText = false, haveWidth = false, haveHeight = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::u16string key(platform::WideView(argv[i])), value(platform::WideView(argv[i + 1]));
        if (key == u"/F") haveFile = !value.empty(), file = value;
        else if (key == u"/T") haveText = true, text = value;
        else if (key == u"/W") haveWidth = ParseSize(value, width);
        else if (key == u"/H") haveHeight = ParseSize(value, height);
        else return 1;
    }
    if (!haveFile || !haveText || !haveWidth || !haveHeight || argc % 2 == 0) return 1;
    std::vector<uint8_t> bits;
    if (!utility::DrawLabel(std::string(RT_LABEL_FONT_FILE), text, width, height, bits)) return 2;
    return helpers::WriteWholeFile(file.c_str(), bits.data(), bits.size()) ? 0 : 3;
}
