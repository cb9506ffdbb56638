#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vision/vision_snapshot.h"

inline constexpr std::uint32_t kHmiVisionDirectoryLimit = 2097152u;
inline constexpr std::uint32_t kHmiVisionPacketLimit = 25165824u;
inline constexpr int kHmiVisionMaxViews = 16;
// The longest text either side puts in a packet, in bytes.
inline constexpr std::size_t kHmiVisionTextLimit = 4096;

// Reads a snapshot packet (uint32 directory length, JSON directory, RGBA previews). Returns the
// reason for the rejection, empty when out holds the snapshot.
std::string ParseVisionSnapshot(const std::vector<std::uint8_t>& packet, HmiVisionSnapshot& out);

struct HmiVisionRequest {
    std::uint64_t session = 0;
    std::uint64_t stamp = 0;
    std::vector<HmiVisionSubscription> views;
    std::vector<HmiVisionCommand> commands;
};

// The request packet: directory only, no previews. Throws std::runtime_error with the reason
// when the directory would not fit.
std::vector<std::uint8_t> BuildVisionRequest(const HmiVisionRequest& request);
