#pragma once

// Permission bits of files and folders, so files written beside a project are never more open
// than the project file itself (it may hold account digests and protected passwords).
namespace hmi::platform {

// The bits a folder holding copies of a file with `file_permissions` gets: each class that may
// read the file may also enter the folder, and its owner may always write it.
unsigned FolderPermissionsFor(unsigned file_permissions);

}  // namespace hmi::platform
