// The preview program stand-in's answer: the machine's preview answer setting (which part of
// the page a headless preview answers with), the page spool file check and the answer file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "windows.h"

namespace preview {

// The setting: value "Answer" (text) of this key under HKEY_LOCAL_MACHINE.
inline constexpr const char16_t* kSettingKey = u"Software\\Qelo\\PreviewStandIn";
inline constexpr const char16_t* kSettingValue = u"Answer";

struct Answer {
    enum class Kind { WholePage, Rectangle, None } kind = Kind::WholePage;
    RECT rect{};  // for Kind::Rectangle, page pixels
};

// "page" (the whole page), "none" (the user cancels) or "left,top,right,bottom" (decimal,
// may be negative). False for anything else.
bool ParseAnswer(const std::u16string& text, Answer& answer);
// The setting as text: "page", "none" or the four numbers.
std::u16string AnswerText(const Answer& answer);

// The machine's setting; the whole page when none is set or it cannot be read.
Answer ReadAnswerSetting();
// Stores the setting; false when the registry refuses it.
bool WriteAnswerSetting(const Answer& answer);

// Checks the bytes of a page spool file: a 24-bit uncompressed BMP with positive width and
// height whose pixel rows are followed by the 1,988-byte trailer. Sets the page size.
bool CheckPageSpool(const uint8_t* data, size_t size, LONG& width, LONG& height);

// The 16 answer bytes (i32 left, top, right, bottom, little-endian).
std::string AnswerBytes(const RECT& rect);

}  // namespace preview
