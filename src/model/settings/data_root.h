#pragma once

#include <filesystem>

// The data folder: the program folder when it is this user's own folder and the program may write
// there ("portable"; an installed program folder is never the user's), else the
// user's local data folder followed by "Vozura" and "Rididod" when that one is writable
// ("user-local"), else the program folder all the same. Never fails. Shared by Rididod and
// RididodRun so that both always agree on the folder.
// kHold makes each candidate's "config" and closes it to others as the probe below does; a check
// run looks only (PrivateDataFolderLooksWritable), so that it changes the mode of nothing it finds.
enum class DataRootUse { kHold, kLookOnly };
std::filesystem::path ResolveDataRoot(const std::filesystem::path& program_folder,
                                      DataRootUse use = DataRootUse::kHold);

// True for a program folder under /usr, where the package manager installs and nothing of a user's
// belongs (the file system hierarchy keeps /usr read-only), whoever may write it.
bool IsInstalledProgramFolder(const std::filesystem::path& folder);

// The writability probe: creates "config" under folder (with every missing level), then creates
// and at once deletes a uniquely named empty file in it. True exactly when that file could be
// created. Never throws.
bool IsDirectoryWritable(const std::filesystem::path& folder);
