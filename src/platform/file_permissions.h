#pragma once

#include <filesystem>
#include <optional>

// Permission bits of files and folders, so files written beside a project are never more open
// than the project file itself (it may hold account digests and protected passwords).
namespace hmi::platform {

// The permission bits (rwx for owner, group, others) of an existing file or folder, following
// symbolic links; nothing when it cannot be examined.
std::optional<unsigned> PermissionsOf(const std::filesystem::path& path);

// The bits a folder holding copies of a file with `file_permissions` gets: each class that may
// read the file may also enter the folder.
unsigned FolderPermissionsFor(unsigned file_permissions);

// Clears every bit of the file or folder that `allowed` lacks; never adds one. False when the
// bits could not be examined or changed.
bool RestrictPermissions(const std::filesystem::path& path, unsigned allowed);

}  // namespace hmi::platform
