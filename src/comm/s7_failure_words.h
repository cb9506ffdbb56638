#pragma once

#include <string>

namespace hmi {

// The S7 client's own text of a result code, as "S7 " and its parts; empty for 0.
std::string S7ClientText(int code);

// What an operator reads when an S7 request fails: what happened in words, the S7 client's own
// text in brackets. Empty for 0.
std::string S7FailureWords(int code);

}  // namespace hmi
