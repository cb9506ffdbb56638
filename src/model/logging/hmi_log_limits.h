#pragma once

#include <cstdint>

// Bounds of the managed log volumes. The program always runs with the defaults; tests shrink
// them to reach the bounds quickly.
struct HmiLogLimits {
    std::uint64_t volume_bytes = 16u * 1024u * 1024u;  // one volume
    std::uint64_t total_bytes = 256u * 1024u * 1024u;  // all managed volumes together
    std::uint64_t volume_count = 256;                  // managed volumes together
};
