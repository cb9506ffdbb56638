#pragma once

#include <string>

class GraphicsDevice;

// A modal message box drawn in the main window, answered synchronously.

enum class MessageBoxButtons {
    ok,
    yes_no,
    yes_no_cancel,
};

enum class MessageBoxIcon {
    information,
    question,
    warning,
    error,
};

enum class MessageBoxAnswer {
    ok,
    yes,
    no,
    cancel,
};

struct MessageBoxRequest {
    std::string text;     // UTF-8, may hold line breaks
    std::string caption;  // UTF-8
    MessageBoxButtons buttons = MessageBoxButtons::ok;
    MessageBoxIcon icon = MessageBoxIcon::information;
    int default_button = 0;  // index of the button that Enter answers, from the left
};

// Enter answers the focused button (the default one at first), Escape answers Cancel where
// there is one (OK in a box with only OK), Y and N answer Yes and No. Keys already held when
// the box opens count only after they were released. Asked from inside another modal box it
// shows nothing and answers as Escape would (No where Escape has no answer).
MessageBoxAnswer ShowMessageBox(GraphicsDevice& owner, const MessageBoxRequest& request);
