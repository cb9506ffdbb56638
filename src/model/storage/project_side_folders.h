#pragma once

#include <filesystem>
#include <string>

#include "platform/held_folder.h"

// Folders kept beside a project file, named after its stem (the file name without its last
// extension: line1.hmi.json gives line1.hmi).
std::filesystem::path ProjectAssetFolder(const std::filesystem::path& project_file);
std::filesystem::path ProjectHistoryFolder(const std::filesystem::path& project_file);

// The side folder `name` held open below the held project folder, never through a link, and only
// while this user owns it; a folder of ours that its group or others may write (made under a
// looser umask, or copied in) is closed to them first. Not open when it is missing, a link, no
// folder or another's; its error() then tells which (see hmi::platform::OwnFolderProblem). Entries another user
// put there while it was open to them stay theirs: each is checked for its owner before use.
hmi::platform::HeldFolder HoldSideFolder(const hmi::platform::HeldFolder& project_folder, const std::string& name);
// The same, made (writable by this user alone) when missing and noted in `made`: a step that
// fails removes it again while empty.
hmi::platform::HeldFolder HoldSideFolder(const hmi::platform::HeldFolder& project_folder, const std::string& name,
                                         hmi::platform::FoldersMadeOnTheWay& made);
