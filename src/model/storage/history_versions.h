#pragma once

#include <string>
#include <vector>

#include "model/storage/history_version_name.h"
#include "platform/held_folder.h"

struct HistoryVersionEntry {
    std::string name;
    HistoryVersionKey key;
};

// The version folders in the held history folder, newest first: real directories (not links) of
// this user whose names have exactly the version pattern. A folder another user left while the
// history folder was open to them is set aside: never taken for a version, kept or pruned.
// False when the folder cannot be listed.
bool ListHistoryVersions(const hmi::platform::HeldFolder& history, std::vector<HistoryVersionEntry>& versions);

// Removes every version beyond the newest `keep`, counting `kept_version` (the one this save made
// or found identical) among them whatever its place, so it is never the one removed.
// False when a removal fails.
bool PruneHistoryVersions(const hmi::platform::HeldFolder& history, const std::vector<HistoryVersionEntry>& versions,
                          int keep, const std::string& kept_version);
