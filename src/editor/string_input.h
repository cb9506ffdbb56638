#pragma once

#include <imgui.h>

#include <cstddef>
#include <limits>
#include <string>

// A text no bound limits but the project file's size.
inline constexpr std::size_t kAnyTextLength = std::numeric_limits<std::size_t>::max();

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
// and kept whole, never cut. An edit that would make the text longer than `max_bytes` (and longer
// than it was) is refused as a whole: the value stays as it was and, while the input is active, a
// line under it says why. True when the user changed the value in this frame.
bool InputString(const char* id, std::string& value, const StringInput& input = {});
