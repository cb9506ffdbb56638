#pragma once

#include <string>
#include <string_view>

namespace hmi {

// One text cell of a history export: always quoted, inner quotes doubled, and an apostrophe in
// front of a text that a spreadsheet would otherwise run as a formula.
std::string HistoryCsvCell(std::string_view text);

}  // namespace hmi
