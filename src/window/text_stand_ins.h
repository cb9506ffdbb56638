#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The GUI's text buffers hold 16-bit characters and end at a NUL byte: a character beyond the
// Basic Multilingual Plane (an Extension B name such as "𠮷野家", an emoji), a NUL byte or a byte
// that is not UTF-8 would be changed by them. Each such character, and each private-use character
// the text holds itself, gets a private-use stand-in while it is in a buffer and is turned back when
// the buffer is read, so a field keeps its text byte for byte. A character beyond the plane takes
// the program's stand-in (kept_characters.h), drawn as itself where a font has it; the others, and
// those when the program's are all given, take stand-ins of this text's own, drawn as the box.
class TextStandIns {
public:
    // The range of a text's own stand-ins.
    static constexpr char32_t kFirstStandIn = 0xF000;
    static constexpr char32_t kLastStandIn = 0xF8FF;
    static constexpr std::size_t kOwnStandIns = kLastStandIn - kFirstStandIn + 1;

    // Appends `text` to `buffer` with each such character as its stand-in, giving new ones as
    // needed. False when the text needs more stand-ins than there are; the buffer is then cut short.
    bool Encode(std::string_view text, std::string& buffer);
    // The stand-in of one code point (or of a stray byte: 0x110000 plus the byte), given now when
    // it has none yet; false when none is left.
    bool StandIn(std::uint32_t original, char32_t& stand_in);
    // Appends `buffer` to `text` with every stand-in turned back.
    void Decode(std::string_view buffer, std::string& text) const;
    // The size Decode would give.
    std::size_t DecodedSize(std::string_view buffer) const;
    // The first few distinct characters the buffer holds as stand-ins that `listed` picks, as
    // "U+20BB7" and the like; empty when it holds none. `listed` is told the stand-in and the
    // character behind it (a stray byte as 0x110000 plus the byte).
    std::string Described(std::string_view buffer, std::size_t at_most,
                          bool (*listed)(char32_t stand_in, std::uint32_t original)) const;
    void Clear();

    // The stand-ins given so far, the program's and this text's own.
    struct Given {
        std::size_t own = 0;
        std::size_t kept = 0;
    };
    Given GivenSoFar() const;
    // Takes back those given since `given`, for text refused before anything could hold them.
    void GiveBackSince(Given given);

    // True for a code point the GUI's buffers cannot hold as it is (or that a stand-in would be
    // taken for).
    static bool NeedsStandIn(char32_t code_point);

private:
    bool EncodeCharacter(std::uint32_t original, std::string& buffer);
    // The character behind a stand-in of the buffer, or kNone.
    std::uint32_t OriginalOf(char32_t code_point) const;

    // originals_[i] stands behind U+E000 + i.
    std::vector<std::uint32_t> originals_;
    std::unordered_map<std::uint32_t, std::uint16_t> stand_ins_;
};
