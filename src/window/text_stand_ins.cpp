#include "window/text_stand_ins.h"

#include <algorithm>
#include <cstdio>

#include "model/text/strict_utf8.h"
#include "window/kept_characters.h"

namespace {

// A byte that starts no well-formed character is kept as itself, past the code points.
constexpr std::uint32_t kStrayByte = 0x110000;
// No character stands behind the code point.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

void AppendOriginal(std::uint32_t original, std::string& text) {
    if (original >= kStrayByte)
        text += static_cast<char>(original - kStrayByte);
    else
        EncodeUtf8(static_cast<char32_t>(original), text);
}

// Must agree with what AppendOriginal writes, or DecodedSize would differ from Decode: a NUL or a
// stray byte gives 1, U+E000 gives 3, U+20BB7 gives 4.
std::size_t OriginalSize(std::uint32_t original) {
    if (original >= kStrayByte || original < 0x80) return 1;
    return original < 0x800 ? 2 : original < 0x10000 ? 3 : 4;
}

}  // namespace

bool TextStandIns::NeedsStandIn(char32_t code_point) {
    // The whole private-use area: the program's stand-ins and a text's own lie in it.
    return code_point == 0 || code_point > 0xFFFF || (code_point >= 0xE000 && code_point <= 0xF8FF);
}

bool TextStandIns::StandIn(std::uint32_t original, char32_t& stand_in) {
    if (original > 0xFFFF && original < kStrayByte) {
        if (const std::optional<char32_t> kept = kept_characters::StandIn(original)) {
            stand_in = *kept;
            return true;
        }
    }
    auto found = stand_ins_.find(original);
    if (found == stand_ins_.end()) {
        // At most 2304 entries, U+F000 to U+F8FF, so the index fits 16 bits. The first original
        // gets index 0 and thus U+F000; asking for it again finds the same entry.
        if (originals_.size() >= kOwnStandIns) return false;
        found = stand_ins_.emplace(original, static_cast<std::uint16_t>(originals_.size())).first;
        originals_.push_back(original);
    }
    stand_in = kFirstStandIn + found->second;
    return true;
}

std::uint32_t TextStandIns::OriginalOf(char32_t code_point) const {
    if (code_point >= kFirstStandIn && code_point - kFirstStandIn < originals_.size())
        return originals_[code_point - kFirstStandIn];
    const char32_t kept = kept_characters::Original(code_point);
    return kept != 0 ? kept : kNone;
}

bool TextStandIns::EncodeCharacter(std::uint32_t original, std::string& buffer) {
    char32_t stand_in = 0;
    if (!StandIn(original, stand_in)) return false;
    EncodeUtf8(stand_in, buffer);
    return true;
}

bool TextStandIns::Encode(std::string_view text, std::string& buffer) {
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t start = index;
        const unsigned char lead = static_cast<unsigned char>(text[index]);
        if (lead != 0 && lead < 0x80) {
            buffer += text[index++];
            continue;
        }
        const std::optional<char32_t> code_point = DecodeStrictUtf8At(text, index);
        if (!code_point) {
            index = start + 1;
            if (!EncodeCharacter(kStrayByte + lead, buffer)) return false;
        } else if (NeedsStandIn(*code_point)) {
            if (!EncodeCharacter(*code_point, buffer)) return false;
        } else {
            buffer.append(text, start, index - start);
        }
    }
    return true;
}

void TextStandIns::Decode(std::string_view buffer, std::string& text) const {
    std::size_t index = 0;
    while (index < buffer.size()) {
        const std::size_t start = index;
        const std::optional<char32_t> code_point = DecodeStrictUtf8At(buffer, index);
        if (!code_point) {
            index = start + 1;
        } else if (const std::uint32_t original = OriginalOf(*code_point); original != kNone) {
            AppendOriginal(original, text);
            continue;
        }
        text.append(buffer, start, index - start);
    }
}

std::size_t TextStandIns::DecodedSize(std::string_view buffer) const {
    std::size_t size = 0;
    std::size_t index = 0;
    while (index < buffer.size()) {
        const std::size_t start = index;
        const std::optional<char32_t> code_point = DecodeStrictUtf8At(buffer, index);
        if (!code_point) {
            index = start + 1;
        } else if (const std::uint32_t original = OriginalOf(*code_point); original != kNone) {
            size += OriginalSize(original);
            continue;
        }
        size += index - start;
    }
    return size;
}

std::string TextStandIns::Described(std::string_view buffer, std::size_t at_most,
                                    bool (*listed)(char32_t, std::uint32_t)) const {
    std::string text;
    std::vector<std::uint32_t> named;
    std::size_t index = 0;
    while (index < buffer.size()) {
        const std::size_t start = index;
        const std::optional<char32_t> code_point = DecodeStrictUtf8At(buffer, index);
        if (!code_point) index = start + 1;
        if (!code_point) continue;
        const std::uint32_t original = OriginalOf(*code_point);
        if (original == kNone || !listed(*code_point, original) ||
            std::find(named.begin(), named.end(), original) != named.end())
            continue;
        // Checked after the filters, so the ellipsis appears only when one more distinct listed
        // character follows those named.
        if (named.size() == at_most) return text + " …";
        named.push_back(original);
        char name[16];
        if (original >= kStrayByte)
            std::snprintf(name, sizeof name, "0x%02X", static_cast<unsigned>(original - kStrayByte));
        else
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(original));
        if (!text.empty()) text += ' ';
        text += name;
    }
    return text;
}

TextStandIns::Given TextStandIns::GivenSoFar() const { return {originals_.size(), kept_characters::Count()}; }

void TextStandIns::GiveBackSince(Given given) {
    while (originals_.size() > given.own) {
        stand_ins_.erase(originals_.back());
        originals_.pop_back();
    }
    kept_characters::GiveBackAfter(given.kept);
}

void TextStandIns::Clear() {
    if (originals_.empty()) return;
    originals_.clear();
    stand_ins_.clear();
}
