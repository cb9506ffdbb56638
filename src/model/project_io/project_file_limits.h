#pragma once

#include <cstdint>

// The largest project file that is opened; a save never produces a larger one.
inline constexpr std::uintmax_t kMaxProjectFileBytes = 67108864;
