#pragma once

#include <string_view>

namespace hmi {

// A day bound of a history filter: empty (no bound) or exactly "YYYY-MM-DD", a real calendar day
// from 1970 on.
bool ParseHistoryDate(std::string_view text);

// The stored time texts are "YYYY-MM-DD HH:MM:SS"; only their date is checked.
bool IsHistoryTimeText(std::string_view text);

}  // namespace hmi
