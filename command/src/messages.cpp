#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cmnd_internal.h"

namespace cmnd {

namespace {
constexpr size_t kMessageMax = 1024;

void WriteMessage(const char* format, va_list args, bool newline) {
    char text[kMessageMax + 1];
    int length = std::vsnprintf(text, kMessageMax, format, args);
    if (length < 0) return;
    size_t used = std::strlen(text);
    if (newline) text[used++] = '\n';
    FILE* stream = MessageStream();
    if (!stream) return;
    std::fwrite(text, 1, used, stream);
    std::fflush(stream);
}
}  // namespace

FILE*& MessageStream() {
    static FILE* stream = stderr;
    return stream;
}

void PrintMessagePrefix(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteMessage(format, args, false);
    va_end(args);
}

void PrintMessageText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteMessage(format, args, true);
    va_end(args);
}

DWORD TooSmall() {
    PrintMessagePrefix("ERROR:");
    PrintMessageText("allocate command buffer");
    return CMND_E_BUFFER_TOO_SMALL;
}

}  // namespace cmnd
