/*
 * Packs a hand-over message into bytes for the socket and unpacks its eight-byte header, using
 * shifts so that the layout does not depend on the machine's byte order.
 */
#include "shell/entry/handover_frame.h"

namespace {

void AppendLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // The lowest byte goes first: 0x484D4931 is sent as 31 49 4D 48.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t LittleEndianAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // Each byte is widened to unsigned 32 bits before the shift; as a plain int, a high byte of
    // 0x80 or more would be shifted into the sign bit.
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

}  // namespace

std::vector<std::uint8_t> FrameHandover(std::uint32_t identifier, std::span<const std::uint8_t> text) {
    std::vector<std::uint8_t> frame;
    frame.reserve(kHandoverHeaderBytes + text.size());
    AppendLittleEndian(frame, identifier);
    AppendLittleEndian(frame, static_cast<std::uint32_t>(text.size()));
    frame.insert(frame.end(), text.begin(), text.end());
    return frame;
}

HandoverHeader ReadHandoverHeader(std::span<const std::uint8_t, kHandoverHeaderBytes> header) {
    return {LittleEndianAt(header, 0), LittleEndianAt(header, 4)};
}
