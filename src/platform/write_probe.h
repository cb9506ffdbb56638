#pragma once

#include <filesystem>

namespace hmi::platform {

// Creates the file only if the name is free, writes nothing and deletes it again at once.
// True exactly when the file could be created.
bool ProbeCreateFile(const std::filesystem::path& file);

}  // namespace hmi::platform
