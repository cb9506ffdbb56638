#pragma once

// The designer's edit commands on the current selection.
enum class HmiSelectionCommand {
    Copy = 0,
    Cut = 1,
    Paste = 2,
    Delete = 3,
    SelectAll = 4,
    Group = 5,
    Ungroup = 6,
    Lock = 7,
    Unlock = 8,
};
