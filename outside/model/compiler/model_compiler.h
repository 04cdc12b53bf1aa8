// Compiles a model source text into a printer description file.
//
// Source form, one statement a line; '#' starts a comment outside quotes:
//   feature NAME ["display name"]       starts a feature (NAME as in FEATURE_NAME)
//   option "name" [selected]             a numeric option of the current feature
//   text "name" "text" [selected]        a text option of the current feature
//   field = v[, v...]                    a named field of the current numeric option
//   u16@N = v  (also i16, u32, i32)      a field at record offset N (20 or more)
// The option marked selected is the feature's default choice (the first one otherwise).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace model {

struct CompileError {
    int line = 0;         // 1-based source line; 0 for errors of the whole source
    std::string message;
};

// TRUE on success with the file in `out`; otherwise `error` says what is wrong and where.
bool CompileModelSource(std::string_view source, std::vector<uint8_t>& out, CompileError& error);

}  // namespace model
