#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "shell/entry/project_switch_request.h"
#include "shell/entry/startup_options.h"

// The hand-over message: an identifier ("HMI1" read as a little-endian number) and a UTF-16LE
// text of one mode letter, a line feed, the project path and a terminating zero unit.
inline constexpr std::uint32_t kHandoverIdentifier = 0x484D4931;
// A message with no text under this identifier ("HMIR") only asks the window to be restored and
// brought to the front: the launcher sends it to a runtime that is already open.
inline constexpr std::uint32_t kRaiseWindowIdentifier = 0x484D4952;
inline constexpr std::size_t kHandoverMinBytes = 6;
inline constexpr std::size_t kHandoverMaxBytes = 65536;

// Answers of the receiving instance.
inline constexpr std::uint8_t kHandoverRefused = 0;
inline constexpr std::uint8_t kHandoverAccepted = 1;

// "A" locked with auto start, "L" locked, "E" editor, "R" otherwise.
char HandoverModeLetter(const StartupOptions& options);

// The message text for letter and path; nothing when the path is not valid UTF-8 or the text
// would exceed kHandoverMaxBytes, since the receiver would refuse it.
std::optional<std::vector<std::uint8_t>> BuildHandoverText(char letter, const std::filesystem::path& path);

// The request a received message carries, or nothing when it fails validation: wrong identifier;
// a size outside 6..65536 bytes or odd; no terminating zero unit; a second unit other than a line
// feed; a first unit other than "A", "E", "L" or "R"; a path that is not valid UTF-16. An embedded
// zero ends the path early; an empty path is allowed.
std::optional<HmiProjectSwitchRequest> ParseHandoverMessage(std::uint32_t identifier,
                                                            std::span<const std::uint8_t> text);
