// The code table of the printer status codes 256 to 278.
#include "status_codes.h"

#include <string>

namespace psm {
namespace {

struct CodeRule {
    UINT text;         // the large window's text
    UINT variantText;  // with the status variant (0: none)
    bool retry;
};

// Codes 256 .. 278 in order.
constexpr CodeRule kRules[] = {
    {5217, 0, true},      // 256 offline (no retry in one edition)
    {5220, 0, false},     // 257 other
    {5201, 5202, true},   // 258 jam (no retry with the variant)
    {5203, 0, false},     // 259 motor error
    {5204, 0, true},      // 260
    {5205, 0, true},      // 261
    {5206, 0, true},      // 262
    {5207, 0, true},      // 263 door open
    {5208, 0, true},      // 264
    {5209, 0, true},      // 265
    {5210, 0, true},      // 266 no paper
    {5211, 0, true},      // 267 paper end
    {5212, 0, true},      // 268
    {5213, 0, true},      // 269
    {5214, 0, true},      // 270
    {5215, 0, true},      // 271
    {5216, 0, true},      // 272 cooling
    {5219, 0, true},      // 273
    {5218, 5219, false},  // 274 media mismatch
    {5221, 0, false},     // 275 chart refused
    {5222, 0, true},      // 276 paper error
    {5223, 0, true},      // 277 analog error
    {5224, 0, true},      // 278 feeding error
};
static_assert(sizeof kRules / sizeof kRules[0] == kStatusErrorLast - kStatusErrorFirst + 1);

const CodeRule* RuleOf(DWORD code) {
    if (code < kStatusErrorFirst || code > kStatusErrorLast) return nullptr;
    return &kRules[code - kStatusErrorFirst];
}

}  // namespace

DWORD StatusWithBlockOverrides(DWORD printerValue, DWORD flags) {
    if (flags & SMF_MEDIA_MISMATCH) return kStatusMediaMismatch;
    if (flags & SMF_CHART_REFUSED) return kStatusChartRefused;
    return printerValue;
}

UINT MessageTextId(DWORD code, DWORD flags, bool smallWindow) {
    const CodeRule* rule = RuleOf(code);
    if (!rule) return 0;
    UINT id = rule->text;
    if (rule->variantText && (flags & SMF_STATUS_VARIANT)) {
        // A mismatch that the graphics library raised keeps its own text.
        if (code != kStatusMediaMismatch || !(flags & SMF_MEDIA_MISMATCH)) id = rule->variantText;
    }
    return smallWindow ? id + kSmallTextOffset : id;
}

BOOL CanRetry(DWORD code, DWORD flags, LPCWSTR moduleName) {
    const CodeRule* rule = RuleOf(code);
    if (!rule || !rule->retry) return FALSE;
    if (code == kStatusOffline && moduleName && lstrcmpiW(moduleName, kNoOfflineRetryModule) == 0) return FALSE;
    if (code == kStatusJam && (flags & SMF_STATUS_VARIANT)) return FALSE;
    return TRUE;
}

BOOL CanDisplay(DWORD code, const MessageSettings& settings) {
    if (settings.selectedOnly == 0 || !RuleOf(code)) return TRUE;
    return (static_cast<DWORD>(settings.codeMask) >> (code - kStatusErrorFirst)) & 1u;
}

std::u16string ModelCodeOfModuleName(const std::u16string& moduleName) {
    std::u16string code = moduleName;
    if (!code.empty()) CharUpperBuffW(code.data(), static_cast<DWORD>(code.size()));
    constexpr std::u16string_view kSuffix = u"PSM";
    if (code.size() >= kSuffix.size() && std::u16string_view(code).substr(code.size() - kSuffix.size()) == kSuffix)
        code.resize(code.size() - kSuffix.size());
    return code;
}

DWORD PollingIntervalFromEscape(int escapeResult, WORD value) {
    const auto interval = static_cast<int16_t>(value);
    if (escapeResult <= 0 || interval <= 0) return kDefaultPollingInterval;
    return static_cast<DWORD>(interval);
}

}  // namespace psm
