#pragma once

#include <filesystem>

#include "platform/held_folder.h"

// Folders kept beside a project file, named after its stem (the file name without its last
// extension: line1.hmi.json gives line1.hmi).
std::filesystem::path ProjectAssetFolder(const std::filesystem::path& project_file);
std::filesystem::path ProjectHistoryFolder(const std::filesystem::path& project_file);

// A side folder held open below its (already held) parent, never through a link; made when
// missing and `create` is set. Not open when it is missing, a link or no folder.
hmi::platform::HeldFolder HoldSideFolder(const std::filesystem::path& side_folder, bool create);

// Whether anything at all has the side folder's name (a link included).
bool SideFolderNameTaken(const std::filesystem::path& side_folder);
