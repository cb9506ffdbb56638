#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "model/storage/history_version_name.h"

struct HistoryVersionEntry {
    std::string name;
    HistoryVersionKey key;
};

// The version folders in a history folder, newest first: real directories (not links) whose
// names have exactly the version pattern. Sets `error` when the folder cannot be listed.
std::vector<HistoryVersionEntry> ListHistoryVersions(const std::filesystem::path& history_folder,
                                                     std::error_code& error);

// Removes every version beyond the newest `keep`, counting `kept_version` (the one this save made
// or found identical) among them whatever its place, so it is never the one removed.
// False when a removal fails.
bool PruneHistoryVersions(const std::filesystem::path& history_folder, const std::vector<HistoryVersionEntry>& versions,
                          int keep, const std::string& kept_version);
