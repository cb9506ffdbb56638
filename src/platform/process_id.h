/*
 * Gives the calling process's identifier as a fixed-width number, which spares callers the
 * system's own type.
 */
#pragma once

#include <cstdint>

namespace hmi::platform {

std::uint32_t CurrentProcessId();

}  // namespace hmi::platform
