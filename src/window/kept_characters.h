#pragma once

#include <cstddef>
#include <optional>

// The GUI library holds 16-bit characters only. Each character past U+FFFF that is drawn or
// edited (an Extension B name such as "𠮷野家", an emoji) gets a private-use stand-in, the same one
// everywhere and for the program's life, so a field, a list and a page draw it alike and an undo
// record holding it stays good. The stand-ins' glyphs are the characters' own where an installed
// font has them; until then, or where none has, the box. There are a bounded number of them:
// once all are given, a further character is drawn as the box. GUI thread only.
namespace kept_characters {

inline constexpr char32_t kFirstStandIn = 0xE000;
inline constexpr char32_t kLastStandIn = 0xEFFF;

// The stand-in of a character past U+FFFF, given now when it has none; nothing when all are given.
std::optional<char32_t> StandIn(char32_t character);
// The character behind a stand-in given; 0 for any other code point.
char32_t Original(char32_t stand_in);
// True for a code point of the stand-ins' range, given or not.
bool InStandInRange(char32_t code_point);
// How many stand-ins are given: U+E000 onwards, in the order given.
std::size_t Count();
// Takes back the stand-ins given after the first `count`, for an edit refused in the frame that
// gave them: nothing holds them yet, and the program's few stand-ins stay for the text it keeps.
void GiveBackAfter(std::size_t count);

}  // namespace kept_characters
