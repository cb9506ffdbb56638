#pragma once

#include <cstdint>

// Conversions of record fields into the values the project file holds. A number that is not
// finite is refused with std::runtime_error: it has no JSON form and the file would not open again.
double JsonFloat(float value);
double JsonDouble(double value);
// Colours are written as signed 32-bit integers, so opaque colours are negative.
inline std::int32_t JsonColor(std::uint32_t colour) { return static_cast<std::int32_t>(colour); }
inline int JsonSwitch(bool on) { return on ? 1 : 0; }
