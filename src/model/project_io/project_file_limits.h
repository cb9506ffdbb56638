#pragma once

#include <cstddef>
#include <cstdint>

// The largest project file that is opened; a save never produces a larger one.
inline constexpr std::uintmax_t kMaxProjectFileBytes = 67108864;

// Object caps of an opened project; a count equal to its cap is accepted.
inline constexpr std::size_t kMaxProjectWidgets = 10000;
inline constexpr std::size_t kMaxProjectTags = 100000;
inline constexpr std::size_t kMaxProjectDevices = 1024;
inline constexpr std::size_t kMaxProjectPages = 1000;
inline constexpr std::size_t kMaxProjectAlarms = 10000;
inline constexpr const char* kObjectCapMessage = "工程对象数量超过安全上限";
