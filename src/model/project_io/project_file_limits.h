#pragma once

#include <cstddef>
#include <cstdint>

// The largest project file that is opened; a save never produces a larger one.
inline constexpr std::uintmax_t kMaxProjectFileBytes = 67108864;

// The format version written; a file of a newer version is refused.
inline constexpr int kProjectFileVersion = 3;

// The largest visual master id a file may hold: one below the id ceiling, so the next id fits.
inline constexpr int kMaxVisualMasterId = 2147483645;

// Object caps of an opened project; a count equal to its cap is accepted.
inline constexpr std::size_t kMaxProjectWidgets = 10000;
inline constexpr std::size_t kMaxProjectTags = 100000;
inline constexpr std::size_t kMaxProjectDevices = 1024;
inline constexpr std::size_t kMaxProjectPages = 1000;
inline constexpr std::size_t kMaxProjectAlarms = 10000;
inline constexpr const char* kObjectCapMessage = "工程对象数量超过安全上限";

// Caps that the file reader and the project check both hold a record to.
inline constexpr std::size_t kMaxMacroName = 96;
inline constexpr std::size_t kMaxMacroSteps = 16;
inline constexpr std::size_t kMaxClockFormat = 96;
