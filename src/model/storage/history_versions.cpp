#include "model/storage/history_versions.h"

#include <algorithm>

namespace fs = std::filesystem;

std::vector<HistoryVersionEntry> ListHistoryVersions(const fs::path& history_folder, std::error_code& error) {
    std::vector<HistoryVersionEntry> versions;
    fs::directory_iterator it(history_folder, error);
    if (error) return {};
    for (; it != fs::directory_iterator(); it.increment(error)) {
        std::error_code entry_error;
        const fs::file_status link_status = it->symlink_status(entry_error);
        if (entry_error || fs::is_symlink(link_status)) continue;
        const fs::file_status status = it->status(entry_error);
        if (entry_error || !fs::is_directory(status)) continue;
        std::string name = it->path().filename().native();
        if (auto key = ParseHistoryVersionName(name)) {
            versions.push_back({std::move(name), std::move(*key)});
        }
    }
    if (error) return {};
    std::sort(versions.begin(), versions.end(),
              [](const HistoryVersionEntry& a, const HistoryVersionEntry& b) { return a.key > b.key; });
    return versions;
}

bool PruneHistoryVersions(const fs::path& history_folder, const std::vector<HistoryVersionEntry>& versions, int keep,
                          const std::string& kept_version) {
    const bool kept_listed = std::any_of(versions.begin(), versions.end(),
                                         [&](const HistoryVersionEntry& v) { return v.name == kept_version; });
    int others_to_keep = kept_listed ? keep - 1 : keep;
    for (const HistoryVersionEntry& version : versions) {
        if (version.name == kept_version) continue;
        if (others_to_keep > 0) {
            --others_to_keep;
            continue;
        }
        std::error_code error;
        fs::remove_all(history_folder / version.name, error);
        if (error) return false;
    }
    return true;
}
