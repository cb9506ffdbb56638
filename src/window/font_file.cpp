/*
 * Loads a font file whole, in 64 KiB blocks, and gives its bytes back only when they stay within
 * the size limit and begin with a known font tag; otherwise the vector is empty.
 */
#include "window/font_file.h"

#include <cstring>
#include <fstream>

namespace {

constexpr std::size_t kMaxFontBytes = 64u * 1024u * 1024u;

bool HasFontSignature(const std::vector<char>& bytes) {
    if (bytes.size() < 12) return false;
    static constexpr const char* kTags[] = {"ttcf", "OTTO", "true", "\x00\x01\x00\x00"};
    // memcmp rather than a string compare, since the last tag begins with a zero byte.
    for (const char* tag : kTags)
        if (std::memcmp(bytes.data(), tag, 4) == 0) return true;
    return false;
}

}  // namespace

std::vector<char> ReadFontFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return {};
    std::vector<char> bytes;
    char buffer[65536];
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + stream.gcount());
        if (bytes.size() > kMaxFontBytes) return {};
    }
    if (stream.bad() || !HasFontSignature(bytes)) return {};
    return bytes;
}
