/*
 * Converts node ids between their text form and NodeId, in both directions. ParseNodeId takes off
 * an optional namespace prefix, then lets the letter before the equals sign choose how the rest is
 * read: number, plain text, GUID or Base64. PrintNodeId does the reverse with the matching
 * encoders. The helpers keep no state and report bad text by returning false, so nothing here
 * throws for malformed input by design.
 */
#include "opcua/opcua_node_id_text.h"

#include <charconv>
#include <cstdio>

namespace opcua {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The end check makes the number fill the whole text, so "12x" is refused although from_chars
// reads 12 from it. A value too large for Number fails through the error code instead of wrapping.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int Base64Digit(char c) {
    for (int i = 0; i < 64; ++i)
        if (kBase64[i] == c) return i;
    return -1;
}

bool DecodeBase64(std::string_view text, std::string& bytes) {
    if (text.size() % 4 != 0) return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding is counted in the last group alone; an equals sign in an earlier group reaches
        // Base64Digit and is refused there.
        const int pads = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        // One pad must be the fourth character. "QQ=A" also counts one pad, but in third place,
        // and stops here.
        if (pads == 1 && text[i + 2] == '=') return false;
        std::uint32_t group = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            int digit = 0;
            // A pad leaves digit at 0, so the group still shifts to a full 24 bits and the bytes
            // below sit at fixed positions.
            if (k >= 4 - pads) {
                if (c != '=') return false;
            } else if ((digit = Base64Digit(c)) < 0) {
                return false;
            }
            group = (group << 6) | static_cast<std::uint32_t>(digit);
        }
        // "TWE=" gives the digits 19, 22, 4 and 0, which make 0x4D6100. With one pad the first two
        // bytes, "Ma", are kept.
        bytes.push_back(static_cast<char>(group >> 16));
        if (pads < 2) bytes.push_back(static_cast<char>(group >> 8));
        if (pads < 1) bytes.push_back(static_cast<char>(group));
    }
    return true;
}

std::string EncodeBase64(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // The cast to an unsigned byte comes first, since a negative char would otherwise spread
        // its sign bits over the whole group.
        std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (left > 1) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (left > 2) group |= static_cast<std::uint8_t>(bytes[i + 2]);
        text += kBase64[(group >> 18) & 63];
        text += kBase64[(group >> 12) & 63];
        text += left > 1 ? kBase64[(group >> 6) & 63] : '=';
        text += left > 2 ? kBase64[group & 63] : '=';
    }
    return text;
}

// 8-4-4-4-12 hexadecimal digits; the first three groups are little-endian numbers on the wire.
bool ParseGuid(std::string_view text, std::array<std::uint8_t, 16>& guid) {
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    std::array<std::uint8_t, 16> digits{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        if (text[i] == '-') ++i;
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        digits[n++] = static_cast<std::uint8_t>(high * 16 + low);
    }
    guid = digits;
    // The swaps turn the first three groups from printed into wire order: "09087e75" is stored as
    // 75 7e 08 09. The last eight bytes stay as printed. PrintGuid undoes this through its index
    // order, so the two must change together.
    std::swap(guid[0], guid[3]);
    std::swap(guid[1], guid[2]);
    std::swap(guid[4], guid[5]);
    std::swap(guid[6], guid[7]);
    return true;
}

std::string PrintGuid(const std::array<std::uint8_t, 16>& guid) {
    const auto& g = guid;
    // 36 characters and the terminating zero fit in 40.
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", g[3], g[2],
                  g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

}  // namespace

bool ParseNodeId(std::string_view text, NodeId& node) {
    // Work goes into a local value, so node keeps its old content whenever false is returned.
    NodeId parsed;
    if (text.starts_with("ns=")) {
        const std::size_t end = text.find(';');
        if (end == std::string_view::npos || !ParseNumber(text.substr(3, end - 3), parsed.namespace_index))
            return false;
        text.remove_prefix(end + 1);
    }
    if (text.size() < 2 || text[1] != '=') return false;
    const std::string_view identifier = text.substr(2);
    switch (text[0]) {
    case 'i':
        if (!ParseNumber(identifier, parsed.numeric)) return false;
        break;
    case 's':
        if (identifier.empty()) return false;
        // Any non-empty text is accepted, semicolons included, because the namespace prefix was
        // cut at the first one.
        parsed.kind = NodeId::Kind::String;
        parsed.text = std::string(identifier);
        break;
    case 'g':
        parsed.kind = NodeId::Kind::Guid;
        if (!ParseGuid(identifier, parsed.guid)) return false;
        break;
    case 'b':
        // Opaque identifiers keep their decoded bytes in text, the member that string identifiers
        // use too; kind tells them apart.
        parsed.kind = NodeId::Kind::Opaque;
        if (identifier.empty() || !DecodeBase64(identifier, parsed.text)) return false;
        break;
    default: return false;
    }
    node = std::move(parsed);
    return true;
}

std::string PrintNodeId(const NodeId& node) {
    // Namespace 0 is left out, which is how ParseNodeId reads a text without the prefix.
    std::string text = node.namespace_index != 0 ? "ns=" + std::to_string(node.namespace_index) + ";" : "";
    switch (node.kind) {
    case NodeId::Kind::Numeric: return text + "i=" + std::to_string(node.numeric);
    case NodeId::Kind::String: return text + "s=" + node.text;
    case NodeId::Kind::Guid: return text + "g=" + PrintGuid(node.guid);
    case NodeId::Kind::Opaque: return text + "b=" + EncodeBase64(node.text);
    }
    return text;
}

}  // namespace opcua
