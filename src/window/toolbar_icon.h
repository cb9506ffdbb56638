#pragma once

// The command bar's icon buttons: a square button without text with a line drawing over it in
// the primary text colour, and a tooltip.

enum class ToolbarIconKind {
    new_project,
    open,
    save,
    undo,
    redo,
    theme,
    preview,
};

// Answers whether the button was clicked this frame.
bool DrawToolbarIcon(const char* identifier, ToolbarIconKind kind, const char* tooltip, float size);
