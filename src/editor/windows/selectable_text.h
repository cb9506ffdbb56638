#pragma once

#include <string>

// A selectable row showing `text` verbatim. User texts (keys, names) may contain "##", which the
// GUI library would read as the end of a label, so the text is drawn beside an empty label
// carrying only the row's id. True when clicked.
bool SelectableText(int row_id, const std::string& text, bool selected);
