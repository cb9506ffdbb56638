#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/held_folder.h"

// The folders of the programs' data, made by the program with modes of its own, never the umask's:
// under umask 002 a group member could otherwise write what the user's next start reads.
namespace hmi::platform {

// The mode of every folder made on the way to the data folder, the data folder included.
inline constexpr unsigned kDataFolderMode = 0755;
// The mode of the data folder's own folders of settings, logs and unsaved copies, and of their files.
inline constexpr unsigned kPrivateFolderMode = 0700;
inline constexpr unsigned kPrivateFileMode = 0600;

// Makes every missing folder of `folder`, each given exactly `mode`. Folders already there are left
// as they are.
void CreateOwnFolders(const std::filesystem::path& folder, unsigned mode, std::error_code& error);

// The folder `name` of `data_folder` (made on the way when missing), made with exactly
// kPrivateFolderMode or, when it is there, narrowed to it; refused (error()) when it is another
// user's, a link or no folder, so nothing in it can be another user's choice.
HeldFolder HoldPrivateDataFolder(const std::filesystem::path& data_folder, const std::string& name);

// Whether HoldPrivateDataFolder would give a folder this user may write, by looking only: the
// folder `name` of `data_folder` is a folder of this user that it may write, or it is missing and
// the nearest folder there may be written. Nothing is made and no mode changes, for a check run.
bool PrivateDataFolderLooksWritable(const std::filesystem::path& data_folder, const std::string& name);

}  // namespace hmi::platform
