#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>

// A text no bound limits but the project file's size.
inline constexpr std::size_t kAnyTextLength = std::numeric_limits<std::size_t>::max();

// The bound of a text never saved (a search filter, an address to find or try): the project
// file's room has no say over it.
inline constexpr std::size_t kMaxUnsavedTextBytes = 256;

// What one text input edits and how.
struct StringInput {
    // Bytes of UTF-8 the project file takes for the field.
    std::size_t max_bytes = kAnyTextLength;
    // Grey text shown while the value is empty; none when null.
    const char* hint = nullptr;
    ImGuiInputTextFlags flags = 0;
    // Set for a multi-line input of that size.
    const ImVec2* multiline_size = nullptr;
};

// A text input over a string that grows with the text, so a stored text of any length is shown
// and kept whole, never cut. Every character is kept as it is, whatever the GUI's buffers can
// hold: one they cannot (beyond the Basic Multilingual Plane, a NUL byte, a byte that is no UTF-8)
// is edited as a stand-in that shows as a box, typed, pasted and copied as itself. An edit that
// would make the text longer than `max_bytes` (and longer than it was), or that the project file
// has no room for in a field without a bound of its own, is refused as a whole: the value stays as
// it was and, while the input is active, a line under it says why. True when the user changed the
// value in this frame; with ImGuiInputTextFlags_EnterReturnsTrue, when Enter was pressed.
bool InputString(const char* id, std::string& value, const StringInput& input = {});
// The same over a NUL-ended text in a fixed buffer, held to the buffer's room.
bool InputString(const char* id, std::span<char> buffer, const StringInput& input = {});

// Every other field of the GUI (a number, say) has its undo history forgotten once the user leaves
// it: the GUI would take it up again over whatever text the field then shows. Installed once per
// context; InputString installs it in the context it draws in.
void ForgetLeftFieldHistories(ImGuiContext* context);

// Why the project file could not take `added` more bytes; empty when it can.
using TextRoomCheck = std::function<std::string(std::uintmax_t added)>;

// While it lives, an edit that makes a text without a bound of its own longer is checked against
// the project file's room, measured as the file writes the text.
class ProjectTextRoom {
public:
    explicit ProjectTextRoom(TextRoomCheck check);
    ~ProjectTextRoom();
    ProjectTextRoom(const ProjectTextRoom&) = delete;
    ProjectTextRoom& operator=(const ProjectTextRoom&) = delete;

private:
    TextRoomCheck check_;
    const TextRoomCheck* outer_;
};
