#pragma once

#include <filesystem>
#include <system_error>

// Makes every missing folder of `folder`, each writable by this user alone whatever the umask: a
// folder the launcher makes on the way to its data never lets the group move what lies below.
// Folders already there are left as they are.
void CreateOwnFolders(const std::filesystem::path& folder, std::error_code& error);
