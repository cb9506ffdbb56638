/*
 * Turns one text into a CSV cell that a spreadsheet shows as text.
 */
#include "history/history_csv_cell.h"

namespace hmi {

std::string HistoryCsvCell(std::string_view text) {
    std::string cell;
    cell.reserve(text.size() + 3);
    cell += '"';
    if (!text.empty()) {
        // Quoting alone does not stop a formula, so =A1 becomes "'=A1" with the quotes included.
        switch (text.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
        case '\n': cell += '\''; break;
        default: break;
        }
    }
    for (const char c : text) {
        if (c == '"') {
            cell += '"';
        }
        cell += c;
    }
    cell += '"';
    return cell;
}

}  // namespace hmi
