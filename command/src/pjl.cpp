// The printer job language envelope: the job head and the job tail.
#include <cstdio>
#include <cstring>
#include <string>

#include "cmnd_internal.h"
#include "sys.h"

namespace cmnd {

namespace {

// Opens the head and closes the tail; BuildJobTail copies 11 bytes of it and 10 bytes of kEndOfJob
// by literal count, so those counts must change with these strings.
const char kUel[] = "\x1B%-12345X\r\n";  // 11 bytes
const char kEnterLanguage[] = "@PJL ENTER LANGUAGE=QELO-PDL-KV7\r\n";  // 34 bytes
const char kEndOfJob[] = "@PJL EOJ\r\n";  // 10 bytes

// A double quote or a control character would break the quoted field of the job line.
std::string Cleaned(const char* text) {
    // The length is kept; each quote or byte below 0x20 becomes a space. The text must not be
    // null.
    std::string out(text);
    for (char& c : out)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20) c = ' ';
    return out;
}

std::string JobLine(const JobLanguageRecord& language) {
    SYSTEMTIME now{};
    sys::LocalTime(&now);
    char stamp[32];
    // Each field is taken modulo 100 so that every one prints as two digits, giving twelve digits
    // with the year's last two first.
    std::snprintf(stamp, sizeof(stamp), "%02d%02d%02d%02d%02d%02d", now.wYear % 100, now.wMonth % 100,
                  now.wDay % 100, now.wHour % 100, now.wMinute % 100, now.wSecond % 100);
    // The identifier is the twelve-digit stamp with the cleaned model tag behind it.
    std::string id = std::string(stamp) + Cleaned(language.unique4);
    return "@PJL JOB NAME=\"" + Cleaned(language.title) + "\" ID=\"" + id + "\"\r\n";
}

DWORD NullSize() {
    PrintMessagePrefix("ERROR:");
    PrintMessageText("Invalid p_ipSize(NULL)");
    return CMND_E_INVALID_ARG;
}

}  // namespace

// Output is 256 bytes holding the JOBSIZE line, then the exit sequence, job line and language
// line. Call with a null buffer to learn the size; *size gets the total on every path past the
// null check, and jobHeadSize is recorded before the buffer is looked at.
DWORD BuildJobHead(JobLanguageRecord* language, BYTE* out, LONG* size) {
    if (!size) return NullSize();
    CommandRecord& commands = *language->commands;
    std::string body = std::string(kUel) + JobLine(*language) + kEnterLanguage;
    // The JOBSIZE line reports total - 256, which is the body length alone.
    LONG total = static_cast<LONG>(256 + body.size());
    commands.jobHeadSize = total;
    LONG room = *size;
    *size = total;
    if (!out) return CMND_OK;
    if (room < total) return TooSmall();
    WriteJobSizeLine(out, "%s%s,%d,%s,%s", "JOBSIZE=", "PJL-H", static_cast<int>(total - 256),
                     commands.pageSizeText, commands.mediaSizeText);
    std::memcpy(out + 256, body.data(), body.size());
    return CMND_OK;
}

// Same two-call sizing as BuildJobHead. With 40 bytes of tail commands the total is 256 + 40 + 10
// + 11 = 317 and JOBSIZE reports 61.
DWORD BuildJobTail(JobLanguageRecord* language, BYTE* out, LONG* size) {
    if (!size) return NullSize();
    CommandRecord& commands = *language->commands;
    LONG room = *size;
    LONG tailCommands = 0;
    // With a null buffer this call only measures the tail commands.
    BuildJobTailCommands(commands, nullptr, &tailCommands);
    LONG total = 256 + tailCommands + 10 + 11;
    *size = total;
    if (!out) return CMND_OK;
    if (room < total) return TooSmall();
    LONG written = tailCommands;
    DWORD result = BuildJobTailCommands(commands, out + 256, &written);
    if (result != CMND_OK) return result;
    WriteJobSizeLine(out, "%s%s,%d", "JOBSIZE=", "PJL-T", static_cast<int>(total - 256));
    // Offsets use the measured length, so the end-of-job line and the exit sequence close the
    // block.
    std::memcpy(out + 256 + tailCommands, kEndOfJob, 10);
    std::memcpy(out + 256 + tailCommands + 10, kUel, 11);
    return CMND_OK;
}

}  // namespace cmnd
