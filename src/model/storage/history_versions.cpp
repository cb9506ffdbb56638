/*
 * Lists a history folder's version folders newest first and removes those past a limit. Pruning
 * goes by position in the list it is given, so that list must already be in the sorted order.
 */
#include "model/storage/history_versions.h"

#include <algorithm>

bool ListHistoryVersions(const hmi::platform::HeldFolder& history, std::vector<HistoryVersionEntry>& versions) {
    versions.clear();
    std::vector<std::string> names;
    if (!history.ListNames(names)) return false;
    for (std::string& name : names) {
        auto key = ParseHistoryVersionName(name);
        // Opened without following a link: only a real folder of this user is a version.
        if (!key || !history.OpenExistingOwnFolder(name).IsOpen()) continue;
        versions.push_back({std::move(name), std::move(*key)});
    }
    std::sort(versions.begin(), versions.end(),
              [](const HistoryVersionEntry& a, const HistoryVersionEntry& b) { return a.key > b.key; });
    return true;
}

bool PruneHistoryVersions(const hmi::platform::HeldFolder& history, const std::vector<HistoryVersionEntry>& versions,
                          int keep, const std::string& kept_version) {
    const bool kept_listed = std::any_of(versions.begin(), versions.end(),
                                         [&](const HistoryVersionEntry& v) { return v.name == kept_version; });
    // With keep 3 and the kept version listed, two others stay; when it is not listed it takes no
    // slot, and three stay.
    int others_to_keep = kept_listed ? keep - 1 : keep;
    for (const HistoryVersionEntry& version : versions) {
        if (version.name == kept_version) continue;
        if (others_to_keep > 0) {
            --others_to_keep;
            continue;
        }
        const hmi::platform::HeldFolder folder = history.OpenFolder(version.name);
        // Surplus versions go newest first, so a failure here leaves the older ones in place.
        if (!folder.IsOpen() || !history.RemoveTree(folder, version.name)) return false;
    }
    return true;
}
