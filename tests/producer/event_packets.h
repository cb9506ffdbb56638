// Event packets as the card sends them, for the simulated card's event port.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// The card's packet CRC: reflected CRC-32 started at all ones, without the final XOR; bit by bit,
// apart from the producer's table.
inline uint32_t PacketCrc(const uint8_t* pData, size_t nLength) {
    uint32_t nCrc = 0xFFFFFFFF;
    for (size_t i = 0; i < nLength; ++i) {
        nCrc ^= pData[i];
        for (int bit = 0; bit < 8; ++bit) nCrc = (nCrc & 1) != 0 ? (nCrc >> 1) ^ 0xEDB88320u : nCrc >> 1;
    }
    return nCrc;
}

inline std::vector<uint8_t> EventRecordBytes(uint16_t nLength, uint16_t nId, uint64_t nStamp) {
    std::vector<uint8_t> record(std::max<size_t>(nLength, 12), 0);
    record[0] = static_cast<uint8_t>(nLength >> 8);
    record[1] = static_cast<uint8_t>(nLength);
    record[2] = static_cast<uint8_t>(nId >> 8);
    record[3] = static_cast<uint8_t>(nId);
    for (int i = 0; i < 8; ++i) record[4 + i] = static_cast<uint8_t>(nStamp >> (56 - 8 * i));
    record.resize(nLength);
    return record;
}

enum class PacketFault { None, StandardCrc, Tag, Length, NoPadding };

// A packet as the card sends it: header, message, padding to four bytes, the CRC of the last
// four header bytes and the message.
inline std::vector<uint8_t> EventPacket(const std::vector<uint8_t>& message, PacketFault fault = PacketFault::None) {
    const size_t nLength = message.size();
    std::vector<uint8_t> packet(8 + nLength, 0);
    packet[0] = fault == PacketFault::Tag ? 0xC1 : 0xC0;
    packet[4] = 0x12;
    packet[5] = 0x34;
    packet[6] = static_cast<uint8_t>(nLength >> 8);
    packet[7] = static_cast<uint8_t>(nLength);
    std::copy(message.begin(), message.end(), packet.begin() + 8);
    uint32_t nCrc = PacketCrc(packet.data() + 4, nLength + 4);
    if (fault == PacketFault::StandardCrc) nCrc = ~nCrc;
    if (fault != PacketFault::NoPadding) packet.resize(packet.size() + (4 - nLength % 4) % 4, 0);
    for (int i = 0; i < 4; ++i) packet.push_back(static_cast<uint8_t>(nCrc >> (8 * i)));
    if (fault == PacketFault::Length) packet[7] += 4;
    return packet;
}
