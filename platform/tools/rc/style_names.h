// The names of window, dialog and control styles a script may use.
#pragma once

#include <cstdint>
#include <string>

namespace rc {

bool StyleValue(const std::string& name, uint32_t& value);

}  // namespace rc
