#pragma once

#include <filesystem>

namespace hmi::platform {

// The folder of the running executable; empty when the system cannot tell.
std::filesystem::path ProgramFolder();

}  // namespace hmi::platform
