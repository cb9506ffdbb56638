#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A hand-over on the local socket: the identifier and the text's byte count, each a little-endian
// 32-bit number, then the text. The count lets the receiver refuse an oversized text before
// reading it and tell a complete message from a sender that stopped half-way.
inline constexpr std::size_t kHandoverHeaderBytes = 8;

struct HandoverHeader {
    std::uint32_t identifier;
    std::uint32_t text_bytes;
};

std::vector<std::uint8_t> FrameHandover(std::uint32_t identifier, std::span<const std::uint8_t> text);

HandoverHeader ReadHandoverHeader(std::span<const std::uint8_t, kHandoverHeaderBytes> header);
