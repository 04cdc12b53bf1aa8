// The standard and private printer escapes: escape support, the copy count, the job state
// for the preview program, and the status monitor's polling interval and message window
// layout taken from the printer description.
#include <cstring>

#include "driver.h"

namespace graphics_driver {

namespace {

// Besides the two standard escapes, the private codes form two contiguous runs, 32001–32004 and
// 32007–32014, and IsSupported and the default branch rely on that; a code added inside a run is
// reported as supported.
constexpr ULONG ESC_QUERYESCSUPPORT = 8;
constexpr ULONG ESC_SETCOPYCOUNT = 17;
constexpr ULONG ESC_GET_JOB_STATE = 15000;
constexpr ULONG ESC_SET_PREVIEW_RECT = 15001;
constexpr ULONG ESC_IS_DRIVER = 32001;
constexpr ULONG ESC_GET_POLLING_INTERVAL = 32002;
constexpr ULONG ESC_GET_MONITOR_PARAM2 = 32003;
constexpr ULONG ESC_GET_MONITOR_PARAM3 = 32004;
constexpr ULONG ESC_GET_MSG_MODE = 32007;
constexpr ULONG ESC_GET_MSG_HORIZONTAL = 32008;
constexpr ULONG ESC_GET_MSG_VERTICAL = 32009;
constexpr ULONG ESC_GET_MSG_WINDOW_RECT = 32010;
constexpr ULONG ESC_GET_MSG_BUTTON2_RECT = 32014;

// An escape asking for more copies than this gets this many.
constexpr DWORD kEscapeMaxCopies = 50;

// For example, 32005 and 32006 are refused, while 32011–32013 are accepted and answered as layout
// rectangles.
bool IsSupported(DWORD escape) {
    return escape == ESC_QUERYESCSUPPORT || escape == ESC_SETCOPYCOUNT || escape == ESC_GET_JOB_STATE ||
           escape == ESC_SET_PREVIEW_RECT || (escape >= ESC_IS_DRIVER && escape <= ESC_GET_MONITOR_PARAM3) ||
           (escape >= ESC_GET_MSG_MODE && escape <= ESC_GET_MSG_BUTTON2_RECT);
}

// Writes only two bytes, even into a larger buffer; 1 when written, 0 when there is no buffer or
// it is shorter than a WORD.
ULONG PutWord(ULONG cjOut, PVOID pvOut, WORD value) {
    if (pvOut == nullptr || cjOut < sizeof value) return 0;
    std::memcpy(pvOut, &value, sizeof value);
    return 1;
}

// A WORD of the status polling option (or the caller's value left alone without one).
ULONG PutPollingValue(const DriverPdev* device, size_t offset, ULONG cjOut, PVOID pvOut) {
    // The offset is a byte offset into the option record; without a status polling option it
    // answers 1 and leaves the buffer untouched.
    if (pvOut == nullptr || cjOut < sizeof(WORD)) return 0;
    const OptionNode* option = GetFirstOption(device->base.description, FEATURE_STATUS_POLLING);
    return option ? PutWord(cjOut, pvOut, OptionU16(option, offset)) : 1;
}

// One 16-byte rectangle of the small message window layout.
ULONG PutLayoutRect(const DriverPdev* device, size_t offset, ULONG cjOut, PVOID pvOut) {
    // The four LONGs are read at offset, offset+4, offset+8 and offset+12; without the layout
    // option it answers 1 and writes nothing.
    if (pvOut == nullptr || cjOut < 16) return 0;
    const OptionNode* option = GetFirstOption(device->base.description, FEATURE_SMALL_MESSAGE_LAYOUT);
    if (option == nullptr) return 1;
    LONG values[4];
    for (int i = 0; i < 4; ++i) values[i] = OptionI32(option, offset + 4 * size_t(i));
    std::memcpy(pvOut, values, sizeof values);
    return 1;
}

ULONG SetCopyCount(DriverPdev* device, PVOID pvIn, ULONG cjIn, ULONG cjOut, PVOID pvOut) {
    if (pvIn == nullptr || cjIn < sizeof(DWORD)) return 0;
    DWORD asked;
    std::memcpy(&asked, pvIn, sizeof asked);
    DEVMODEW& dm = device->base.devmode.dm;
    // Zero leaves the count as it was; 120 becomes 50, and 7 stays 7.
    if (asked != 0) dm.dmCopies = SHORT(asked >= kEscapeMaxCopies ? kEscapeMaxCopies : asked);
    if (pvOut && cjOut >= sizeof(DWORD)) {
        // Through WORD the SHORT field is zero-extended rather than sign-extended into the DWORD
        // reported back.
        const DWORD copies = DWORD(WORD(dm.dmCopies));
        std::memcpy(pvOut, &copies, sizeof copies);
    }
    // Succeeds whether or not an output buffer was given.
    return 1;
}

}  // namespace

ULONG DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    DriverPdev* device = DeviceOfSurface(pso);
    if (device == nullptr) return 0;
    const DriverDevMode& devmode = device->base.devmode;
    switch (iEsc) {
    case ESC_QUERYESCSUPPORT: {
        // Unlike the other escapes, the input must be exactly one DWORD, not at least one.
        if (pvIn == nullptr || cjIn != sizeof(DWORD)) return 0;
        DWORD asked;
        std::memcpy(&asked, pvIn, sizeof asked);
        return IsSupported(asked) ? 1 : 0;
    }
    case ESC_SETCOPYCOUNT:
        return SetCopyCount(device, pvIn, cjIn, cjOut, pvOut);
    case ESC_GET_JOB_STATE:
        if (pvOut == nullptr || cjOut < sizeof(graphics_job::JobState)) return 0;
        // Outside a pending preview, or before a page has been written, the job state is not
        // handed out and the escape answers 0.
        if (!IsPreviewPending(devmode) || !(device->jobState.info.state & JS_PAGE_WRITTEN)) return 0;
        std::memcpy(pvOut, &device->jobState, sizeof(graphics_job::JobState));
        return 1;
    case ESC_SET_PREVIEW_RECT:
        return SetPreviewRect(device, pvIn, cjIn);
    case ESC_IS_DRIVER:
        if (pvOut == nullptr || cjOut < sizeof(DWORD)) return 0;
        PutWord(cjOut, pvOut, 1);
        return 1;
    case ESC_GET_POLLING_INTERVAL:
        // The three polling values are consecutive WORDs of the option, at 22, 24 and 26.
        return PutPollingValue(device, 22, cjOut, pvOut);
    case ESC_GET_MONITOR_PARAM2:
        return PutPollingValue(device, 24, cjOut, pvOut);
    case ESC_GET_MONITOR_PARAM3:
        return PutPollingValue(device, 26, cjOut, pvOut);
    case ESC_GET_MSG_MODE:
        return PutWord(cjOut, pvOut, devmode.priv.msg_mode);
    case ESC_GET_MSG_HORIZONTAL:
        // Only the low 16 bits of the field are reported.
        return PutWord(cjOut, pvOut, WORD(devmode.priv.msg_horizontal));
    case ESC_GET_MSG_VERTICAL:
        return PutWord(cjOut, pvOut, WORD(devmode.priv.msg_vertical));
    default:
        if (iEsc >= ESC_GET_MSG_WINDOW_RECT && iEsc <= ESC_GET_MSG_BUTTON2_RECT) {
            // Rectangles lie 16 bytes apart from offset 20: 32010 reads from 20 and 32014 from 84.
            return PutLayoutRect(device, 20 + 16 * size_t(iEsc - ESC_GET_MSG_WINDOW_RECT), cjOut, pvOut);
        }
        // Only unknown codes set the last error; the other failures here return 0 and leave it
        // unchanged.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

}  // namespace graphics_driver
