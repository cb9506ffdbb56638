#pragma once

#include <string>

namespace hmi {

// What an operator reads when a FINS or MC request fails: what happened and what to check, in
// words, the code in brackets.

// A FINS library return code: below 0x8000 the PLC's end code, above it the library's own.
std::string FinsFailureWords(int code);

// The end code of an MC 3E response.
std::string McEndCodeWords(int end_code);

}  // namespace hmi
