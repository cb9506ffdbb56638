#pragma once

#include <cstddef>
#include <string>

// A component's name is its folder's name in the library: 1 to 96 bytes of UTF-8, no path
// separators, control bytes or characters Windows refuses in file names, no leading or trailing
// dot or blank, and no reserved device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9) before the
// first dot, so that a library moves between Windows and this system unchanged.
inline constexpr std::size_t kMaxComponentNameBytes = 96;

bool IsValidComponentName(const std::string& name);
