/*
 * Appends integers, doubles and quoted strings straight to the end of a growing JSON text, and
 * measures how long a string will come out. Writing and measuring share one test for the bytes
 * that need an escape. The short escapes counted in the measure must stay the same set that the
 * writer spells with two characters, or measured and written lengths drift apart.
 */
#include "model/project_file/json_text.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "model/text/strict_utf8.h"

namespace {

bool NeedsEscape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

void AppendEscape(std::string& text, unsigned char byte) {
    switch (byte) {
    case '"': text += "\\\""; return;
    case '\\': text += "\\\\"; return;
    case '\b': text += "\\b"; return;
    case '\f': text += "\\f"; return;
    case '\n': text += "\\n"; return;
    case '\r': text += "\\r"; return;
    case '\t': text += "\\t"; return;
    default: {
        static constexpr char kHex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        text.append(escape, sizeof(escape));
    }
    }
}

}  // namespace

void AppendJsonInteger(std::string& text, std::int64_t value) {
    // The lowest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
    // of room.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof(digits), value);
    text.append(digits, static_cast<std::size_t>(written.ptr - digits));
}

void AppendJsonNumber(std::string& text, double value) {
    if (!std::isfinite(value)) {
        text += "null";
        return;
    }
    // The library's own shortest-digits conversion: another algorithm could pick other digits for
    // the same double.
    char digits[64];
    const char* end = nlohmann::detail::to_chars(digits, digits + sizeof(digits), value);
    text.append(digits, static_cast<std::size_t>(end - digits));
}

void AppendJsonString(std::string& text, std::string_view value) {
    if (!DecodeStrictUtf8(value)) throw std::runtime_error(kNotUtf8SaveMessage);
    text += '"';
    // Start of the stretch not yet copied; plain bytes are appended together when an escape or the
    // end is reached.
    std::size_t run = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (!NeedsEscape(byte)) continue;
        text.append(value.data() + run, i - run);
        AppendEscape(text, byte);
        run = i + 1;
    }
    text.append(value.data() + run, value.size() - run);
    text += '"';
}

std::size_t JsonStringBytes(std::string_view value) {
    std::size_t bytes = value.size() + 2;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (!NeedsEscape(byte)) continue;
        const bool short_escape =
            byte == '"' || byte == '\\' || byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' || byte == '\t';
        bytes += short_escape ? 1 : 5;
    }
    return bytes;
}
