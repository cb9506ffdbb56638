/*
 * Fills each line until the next visible character would pass the wrap width, then walks back to
 * the nearest place where MayBreakBefore allows a break. That test looks at the characters on both
 * sides of the place, past any spaces, and asks MayNotBeginLine and MayNotEndLine about them.
 * Spaces at a break belong to neither line.
 */
#include "window/line_breaking.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::u16string_view kNoLineStart =
    u"。，、；：？！）」』】〕〉》〗〙〛”’…‥·・ー々ゝゞヽヾ〜～％‰℃°′″"
    u"．，；：？！）］｝｠｣、。"
    u".,;:?!)]}%";
constexpr std::u16string_view kNoLineEnd = u"（「『【〔〈《〖〘〚“‘＄￥＃([{$￡";

bool IsSpace(ImWchar character) { return character == u' ' || character == u'\t' || character == 0x3000; }

// Scripts written without spaces between words: a line may break between any two of them.
bool BreaksAnywhere(ImWchar c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF);
}

float Width(std::span<const float> advances, std::size_t begin, std::size_t end) {
    float width = 0.0f;
    for (std::size_t i = begin; i < end; ++i) width += advances[i];
    return width;
}

}  // namespace

bool MayNotBeginLine(ImWchar character) {
    return kNoLineStart.find(static_cast<char16_t>(character)) != std::u16string_view::npos;
}

bool MayNotEndLine(ImWchar character) {
    return kNoLineEnd.find(static_cast<char16_t>(character)) != std::u16string_view::npos;
}

bool MayBreakBefore(std::span<const ImWchar> characters, std::size_t at) {
    const ImWchar before = characters[at - 1];
    const ImWchar after = characters[at];
    if (!IsSpace(before) && !IsSpace(after) && !BreaksAnywhere(before) && !BreaksAnywhere(after)) return false;
    // Since the spaces at a break are dropped, the nearest characters beyond them decide. After an
    // opening bracket and a space, a break before the next letter is refused, as the bracket would
    // end the line.
    std::size_t next = at;
    while (next < characters.size() && IsSpace(characters[next])) ++next;
    if (next < characters.size() && MayNotBeginLine(characters[next])) return false;
    std::size_t last = at;
    while (last > 0 && IsSpace(characters[last - 1])) --last;
    return last == 0 || !MayNotEndLine(characters[last - 1]);
}

std::vector<TextLine> BreakLines(std::span<const ImWchar> characters, std::span<const float> advances,
                                 float wrap_width) {
    std::vector<TextLine> lines;
    BreakLines(characters, advances, wrap_width, lines);
    return lines;
}

void BreakLines(std::span<const ImWchar> characters, std::span<const float> advances, float wrap_width,
                std::vector<TextLine>& lines) {
    lines.clear();
    const std::size_t count = characters.size();
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = begin;
        float width = 0.0f;
        bool wrapped = false;
        while (end < count && characters[end] != u'\n') {
            // The first character of a line is taken whatever its width, so every line moves
            // forward. Spaces may pass the width without wrapping, as they are trimmed below.
            if (wrap_width > 0.0f && end > begin && width + advances[end] > wrap_width && !IsSpace(characters[end])) {
                wrapped = true;
                break;
            }
            width += advances[end];
            ++end;
        }
        std::size_t next = end + 1;  // past the line feed, or past the end of the text
        if (wrapped) {
            // The last place the line may break at, sought only for a line that wraps: most texts
            // are one line, and asking at every character cost more than laying them out.
            for (std::size_t at = end; at > begin; --at) {
                // With advances of 10 and a width of 40, "ab cd" overflows at "d". No break is
                // allowed there, but one is before "c", so the lines are "ab", 20 wide, and "cd".
                // If no place is found, end stays where the width ran out and the word is cut.
                if (MayBreakBefore(characters, at)) {
                    end = at;
                    break;
                }
            }
            next = end;
        }
        std::size_t trimmed = end;
        while (trimmed > begin && IsSpace(characters[trimmed - 1])) --trimmed;
        // Summed anew, because the width counted above may include trimmed spaces and characters
        // now left to the next line.
        lines.push_back({begin, trimmed, Width(advances, begin, trimmed)});
        if (wrapped)
            while (next < count && IsSpace(characters[next])) ++next;
        // A text ending in a line feed has next equal to count here and gets one more, empty line.
        // An empty text gives a single empty line.
        if (next > count) break;
        begin = next;
    }
}
