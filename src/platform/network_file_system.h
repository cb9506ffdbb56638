#pragma once

#include <filesystem>

namespace hmi::platform {

// True when `path` (or, for a path that does not exist yet, its nearest existing parent) lies on a
// network file system: databases there lose their locking guarantees, so stores refuse them.
bool IsOnNetworkFileSystem(const std::filesystem::path& path);

// True for the file-system type numbers (statfs f_type) of network file systems.
bool IsNetworkFileSystemType(long type);

}  // namespace hmi::platform
