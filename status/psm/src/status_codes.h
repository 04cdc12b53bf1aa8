// The printer status codes: which are errors, their message texts in the large and the
// small message window, whether printing can be retried, and whether the user's message
// settings let them be shown. Pure functions of the code, the status block's flags and the
// settings, shared by the status manager's exports.
#pragma once

#include "common/status_link.h"
#include "windows.h"

namespace psm {

inline constexpr DWORD kStatusErrorFirst = 256;
inline constexpr DWORD kStatusErrorLast = 278;
inline constexpr DWORD kStatusOffline = 256;
inline constexpr DWORD kStatusJam = 258;
inline constexpr DWORD kStatusMediaMismatch = 274;
inline constexpr DWORD kStatusChartRefused = 275;
// The small window's text of a code is the large one's id plus this.
inline constexpr UINT kSmallTextOffset = 101;
// The edition whose status manager never offers a retry when the printer is offline.
inline constexpr const char16_t* kNoOfflineRetryModule = u"HKT4300PSM";

// The printer's value with the graphics library's refusals put over it: a media mismatch
// reads as 274, else a refused chart as 275.
DWORD StatusWithBlockOverrides(DWORD printerValue, DWORD flags);
// The string id of a code's message (0 for codes outside the table); the variants of 258 and
// 274 follow the block's flags.
UINT MessageTextId(DWORD code, DWORD flags, bool smallWindow);
// Whether printing can be retried after the code; `moduleName` is the status manager's
// own module name (file name without extension).
BOOL CanRetry(DWORD code, DWORD flags, LPCWSTR moduleName);
// Whether the user's settings let the code's message show.
BOOL CanDisplay(DWORD code, const MessageSettings& settings);
// The message window mode's reading of the small window, as the message texts and the
// exports that answer it take it (any mode but 0 and 2).
inline bool ModeShowsSmallWindow(LONG mode) { return mode != 0 && mode != 2; }

// The model code of a status manager module name (its file name without extension):
// upper-cased, with a final "PSM" removed.
std::u16string ModelCodeOfModuleName(const std::u16string& moduleName);
// The polling interval from the driver's answer to the polling escape: the value (a signed
// 16-bit number) when the escape answered positive and the value is a usable interval
// (1 to 32,767 ms), else the default of 1,000 ms.
DWORD PollingIntervalFromEscape(int escapeResult, WORD value);
inline constexpr DWORD kDefaultPollingInterval = 1000;

}  // namespace psm
