#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/shared_memory.h"

// What starts every shared channel, little-endian; the payload follows at offset 24.
struct HmiSharedChannelHeader {
    std::uint32_t magic;
    std::uint32_t capacity;
    std::uint32_t length;  // 0 while empty or being written
    std::uint32_t reserved;
    std::uint64_t sequence;  // one up per completed write and per invalidation
};
static_assert(sizeof(HmiSharedChannelHeader) == 24);

inline constexpr std::uint32_t kHmiSharedChannelMagic = 0x484D4931u;
inline constexpr std::uint32_t kHmiSharedChannelMaxCapacity = 33554432u;

// A one-way latest-value mailbox shared with the vision program: a named lock and a named block
// holding the header and one payload. Reads and writes never wait for the lock, so a busy peer
// costs a frame, never a stall. A channel whose open failed keeps its error and refuses all traffic.
class HmiSharedChannel {
public:
    static std::string ObjectName(const std::string& channel);
    static std::unique_ptr<HmiSharedChannel> Open(const std::string& channel, std::uint32_t capacity);
    // Removes the channel's objects when nobody else has them open any more (see Close).
    ~HmiSharedChannel();
    HmiSharedChannel() = default;
    HmiSharedChannel(const HmiSharedChannel&) = delete;
    HmiSharedChannel& operator=(const HmiSharedChannel&) = delete;

    bool Write(const std::vector<std::uint8_t>& payload);
    // True when a payload with a sequence other than last_sequence was copied into out.
    bool Read(std::vector<std::uint8_t>& out, std::uint64_t& last_sequence);

    std::uint32_t capacity = 0;
    std::string error;

private:
    HmiSharedChannelHeader* Header() const;
    bool HeaderMatches() const;

    std::string name_;
    std::unique_ptr<hmi::platform::SharedLock> lock_;
    std::unique_ptr<hmi::platform::SharedMapping> mapping_;
};
