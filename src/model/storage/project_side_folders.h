#pragma once

#include <filesystem>
#include <string>

#include "platform/held_folder.h"

// Folders kept beside a project file, named after its stem (the file name without its last
// extension: line1.hmi.json gives line1.hmi).
std::filesystem::path ProjectAssetFolder(const std::filesystem::path& project_file);
std::filesystem::path ProjectHistoryFolder(const std::filesystem::path& project_file);

// The side folder `name` held open below the held project folder, never through a link, and only
// while this user owns it and no one else may write it: nothing inside can then be changed by
// another user, whoever can write the project's folder. Made new (writable by this user alone)
// when missing and `create` is set. Not open when it is missing, a link, no folder or another's.
hmi::platform::HeldFolder HoldSideFolder(const hmi::platform::HeldFolder& project_folder, const std::string& name,
                                         bool create);
// The same below the project file's folder, held for this call.
hmi::platform::HeldFolder HoldSideFolder(const std::filesystem::path& side_folder, bool create);

// Whether anything at all has the side folder's name (a link included).
bool SideFolderNameTaken(const std::filesystem::path& side_folder);
