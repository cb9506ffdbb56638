#pragma once

#include <filesystem>

namespace hmi::platform {

// True when neither the absolute form of path nor any folder above it is a symbolic link (the
// POSIX form of a reparse point). A component that does not exist counts as free. The path is
// not normalised, so a ".." behind a link is still caught at the link.
bool PathFreeOfReparsePoints(const std::filesystem::path& path);

}  // namespace hmi::platform
