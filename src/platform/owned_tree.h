#pragma once

#include <filesystem>

// Modes of a folder tree this process made and owns (a staging folder filled by another program),
// set without following any link and whatever modes the program left.
namespace hmi::platform {

// Gives every folder below and including `root` `folder_mode` and every regular file `file_mode`;
// links and other kinds of entry are left as they are. A folder left without any access is opened
// first, so nothing below it is missed. False when a mode could not be set or a folder not read.
bool SetTreeModes(const std::filesystem::path& root, unsigned folder_mode, unsigned file_mode);

// Removes `root` with everything in it, opening every folder to its owner first, so that no mode
// an unpacked archive gave a folder keeps its contents. False when something stays.
bool RemoveOwnedTree(const std::filesystem::path& root);

// The modes the project writer gives a new file (0644) and a new folder (0777), less the umask.
unsigned ProjectFileMode();
unsigned ProjectFolderMode();

}  // namespace hmi::platform
