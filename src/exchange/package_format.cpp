/*
 * Tests whether a file is laid out as a ZIP archive and whether its entries are plain files and
 * folders. EndsWithZipDirectory reads the raw bytes, working back from the end of the file to the
 * central directory. CheckPackageEntryKinds instead reads a verbose tar listing already written to
 * disk, relying on its closing summary line and on the type letter that starts each entry.
 */
#include "exchange/package_format.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace hmi::exchange {

namespace {

// The end record has 22 fixed bytes and a comment whose length is a 16-bit field, so it must start
// within the last 65557 bytes.
constexpr std::uintmax_t kRecordBytes = 22;
constexpr std::uintmax_t kMaxCommentBytes = 65535;
constexpr std::uintmax_t kZip64LocatorBytes = 20;

// Reads a little-endian number from its highest byte down: bytes 16 00 (hex) give 22. The caller
// must ensure that at + width lies within the buffer, with a width of at most 4.
std::uint32_t Little(const std::vector<char>& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

bool Signature(const std::vector<char>& bytes, std::size_t at, const char* signature) {
    return bytes.size() >= at + 4 && std::string_view(bytes.data() + at, 4) == std::string_view(signature, 4);
}

std::vector<char> ReadAt(std::ifstream& file, std::uintmax_t offset, std::uintmax_t length) {
    std::vector<char> bytes(static_cast<std::size_t>(length));
    file.seekg(static_cast<std::streamoff>(offset));
    // A short read gives an empty buffer, which Signature then rejects by its size test.
    if (!file.read(bytes.data(), static_cast<std::streamsize>(length))) bytes.clear();
    return bytes;
}

bool StartsWith(const std::string& line, std::string_view start) { return line.compare(0, start.size(), start) == 0; }

}  // namespace

bool EndsWithZipDirectory(const fs::path& zip) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(zip, error);
    if (error || size < kRecordBytes) return false;
    std::ifstream file(zip, std::ios::binary);
    const std::uintmax_t tail_length = std::min(size, kRecordBytes + kMaxCommentBytes);
    const std::uintmax_t tail_offset = size - tail_length;
    const std::vector<char> tail = ReadAt(file, tail_offset, tail_length);
    if (tail.empty()) return false;
    // Runs backwards from the last place a full record fits down to 0. For a 22-byte tail, at
    // starts as 1 and the body sees just 0.
    for (std::size_t at = tail.size() - kRecordBytes + 1; at-- > 0;) {
        if (!Signature(tail, at, "PK\x05\x06")) continue;
        // The record and its comment must end exactly at the end of the file: with a 5-byte
        // comment it starts 27 bytes before it. This passes over signature bytes that merely occur
        // inside a comment.
        if (at + kRecordBytes + Little(tail, at + 20, 2) != tail.size()) continue;
        const std::uintmax_t record = tail_offset + at;
        const std::uint32_t directory_size = Little(tail, at + 12, 4);
        const std::uint32_t directory_offset = Little(tail, at + 16, 4);
        if (directory_size == 0xFFFFFFFFu || directory_offset == 0xFFFFFFFFu || Little(tail, at + 10, 2) == 0xFFFFu) {
            // A zip64 archive keeps the real values in a record that a locator right before names.
            return record >= kZip64LocatorBytes &&
                   Signature(ReadAt(file, record - kZip64LocatorBytes, 4), 0, "PK\x06\x07");
        }
        // Both disk numbers must be 0, so an archive split over several volumes is refused.
        if (Little(tail, at + 4, 2) != 0 || Little(tail, at + 6, 2) != 0) return false;
        // Added in the wider type, since two 32-bit values could wrap around and appear to fit.
        if (std::uintmax_t{directory_offset} + directory_size > record) return false;
        // An archive without entries has no directory header to look for.
        return directory_size == 0 || Signature(ReadAt(file, directory_offset, 4), 0, "PK\x01\x02");
    }
    return false;
}

bool CheckPackageEntryKinds(const fs::path& verbose_listing, std::string& message) {
    std::ifstream file(verbose_listing, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    // The emptiness test must precede back(). The summary has to name ZIP with no outer
    // compression, so a compressed wrapper around an archive is refused.
    if (!file.eof() || lines.empty() || !StartsWith(lines.back(), "Archive Format: ZIP") ||
        lines.back().find(",  Compression: none") == std::string::npos) {
        message = "迁移包格式或内容无效";
        return false;
    }
    lines.pop_back();
    for (const std::string& line : lines) {
        // A blank line becomes '?', which falls through to the format refusal below.
        const char kind = line.empty() ? '?' : line.front();
        if (kind == 'l' || kind == 'h' || line.find(" link to ") != std::string::npos) {
            message = "迁移包不能包含链接";
            return false;
        }
        if (kind == 'p' || kind == 'c' || kind == 'b' || kind == 's') {
            message = "迁移包包含不允许的文件类型";
            return false;
        }
        if (kind != '-' && kind != 'd') {
            message = "迁移包格式或内容无效";
            return false;
        }
    }
    return true;
}

}  // namespace hmi::exchange
