// The preview round trip: at the end of a print-adjust job, or of a chart job with preview,
// the preview program beside the driver shows the spooled page in the user's session and
// answers with the rectangle to print; the rectangle goes back through the preview escape.
#include <cstring>
#include <memory>
#include <string>

#include "common/printer_access.h"
#include "common/process_start.h"
#include "driver.h"
#include "platform/text.h"

namespace graphics_driver {

namespace {

constexpr ULONG kGetJobState = 15000;
constexpr ULONG kSetPreviewRect = 15001;
constexpr DWORD kAnswerSize = 16;

bool IsProcessHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

std::u16string Number(DWORD value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// Reads up to 16 bytes of the answer file and deletes it; the bytes read.
DWORD TakeAnswer(LPCWSTR path, RECT* rect) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BYTE bytes[kAnswerSize] = {};
    DWORD read = 0;
    if (!ReadFile(file, bytes, kAnswerSize, &read, nullptr)) read = 0;
    CloseHandle(file);
    DeleteFileW(path);
    if (read == kAnswerSize) {
        LONG values[4];
        for (int i = 0; i < 4; ++i) {
            values[i] = LONG(DWORD(bytes[4 * i]) | DWORD(bytes[4 * i + 1]) << 8 | DWORD(bytes[4 * i + 2]) << 16 |
                             DWORD(bytes[4 * i + 3]) << 24);
        }
        *rect = RECT{values[0], values[1], values[2], values[3]};
    }
    return read;
}

}  // namespace

std::u16string PreviewArguments(LPCWSTR spoolPath, LPCWSTR deviceName, DWORD jobId) {
    return u"/F \"" + std::u16string(platform::WideView(spoolPath)) + u"\" /P \"" +
           std::u16string(platform::WideView(deviceName)) + u"\" /J " + Number(jobId);
}

BOOL RunPreview(DriverPdev* device, SURFOBJ* pso) {
    if (device == nullptr) return FALSE;
    auto state = std::make_unique<graphics_job::JobState>();
    if (DrvEscape(pso, kGetJobState, 0, nullptr, sizeof *state, state.get()) == 0) return FALSE;
    // Both texts stand in double quotes on the program's command line: a quote inside either
    // would end it early and let the rest pass as further arguments.
    if (!IsQuotableArgument(state->spoolPath) || !IsQuotableArgument(state->deviceName)) return FALSE;
    WCHAR program[MAX_PATH];
    if (!PathFromDriverStem(state->printer, nullptr, program, MAX_PATH, SUFFIX_PREVIEW_PROGRAM)) return FALSE;
    const std::u16string answerPath = std::u16string(platform::WideView(state->spoolPath)) + u".rct";
    // Only the answer of this run counts: a file left by an earlier run is no answer.
    DeleteFileW(answerPath.c_str());
    const std::u16string arguments = PreviewArguments(state->spoolPath, state->deviceName, state->jobId);
    STARTUPINFOW startup{};
    PROCESS_INFORMATION process{};
    StartProcessInUserSession(program, arguments.c_str(), &startup, &process);
    RECT rect{};
    DWORD read = 0;
    DWORD code = 0;
    if (IsProcessHandle(process.hProcess) && GetExitCodeProcess(process.hProcess, &code)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        read = TakeAnswer(answerPath.c_str(), &rect);
    }
    if (IsProcessHandle(process.hThread)) CloseHandle(process.hThread);
    if (IsProcessHandle(process.hProcess)) CloseHandle(process.hProcess);
    if (read != kAnswerSize) return FALSE;
    DrvEscape(pso, kSetPreviewRect, kAnswerSize, &rect, 0, nullptr);
    return TRUE;
}

BOOL SetPreviewRect(DriverPdev* device, PVOID pvIn, ULONG cjIn) {
    const DriverDevMode& devmode = device->base.devmode;
    if (!IsChartMode(devmode) && devmode.priv.print_adjust != 1) return 0;
    if (pvIn == nullptr || cjIn != kAnswerSize) return 0;
    graphics_job::JobState& state = device->jobState;
    // Only a running job can print. A job whose page has already gone out keeps the
    // rectangle: the page output then sends nothing and the answer is 1.
    if (state.devmode == nullptr || device->binding.module == nullptr) return 0;
    RECT asked;
    std::memcpy(&asked, pvIn, sizeof asked);
    // The answer comes from outside: only the part inside the page counts, and a rectangle
    // with nothing of the page in it prints nothing.
    const RECT page{0, 0, state.pageWidth, state.pageHeight};
    RECT chosen{};
    if (!IntersectRect(&chosen, &asked, &page)) return 0;
    state.previewRect = chosen;
    if (OutputPage(device)) return 1;
    SetJobW(device->base.printer, device->base.jobId, 0, nullptr, JOB_CONTROL_CANCEL);
    FailJob(device);
    return 0;
}

}  // namespace graphics_driver
