/*
 * Keeps the recent-project list and the last opened project in the "Project" section of a settings
 * file. The two readers turn stored text back into paths. The one writer updates the caller's
 * vector first and then rewrites the keys from it, so vector and file agree after a successful
 * write. Duplicates are found by comparing paths with their separators brought to one form.
 */
#include "model/settings/recent_projects.h"

#include "model/settings/settings_files.h"
#include "model/settings/settings_write_report.h"
#include "platform/ini_store.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

std::string RecentKey(std::size_t position) { return "Recent" + std::to_string(position); }

// Maps both separators to "/" before looking back, so one test of the last character catches mixed
// runs: "a\/b" and "a//b" both give "a/b". A trailing separator stays, so "a/" and "a" differ.
std::string CanonicalSeparators(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const bool separator = c == '/' || c == '\\';
        if (separator && !result.empty() && result.back() == '/') {
            continue;
        }
        result += separator ? '/' : c;
    }
    return result;
}

}  // namespace

bool IsSameProjectPath(const std::filesystem::path& a, const std::filesystem::path& b) {
    return CanonicalSeparators(a.string()) == CanonicalSeparators(b.string());
}

std::vector<std::filesystem::path> ReadRecentProjects(const std::filesystem::path& settings_file) {
    std::vector<std::filesystem::path> recent;
    for (std::size_t position = 0; position < kRecentProjectLimit; ++position) {
        const std::string value =
            hmi::platform::ReadIniString(settings_file, "Project", RecentKey(position), "", kProjectPathBufferChars);
        if (!value.empty()) {
            recent.emplace_back(value);
        }
    }
    return recent;
}

std::filesystem::path ReadLastProject(const std::filesystem::path& settings_file) {
    return hmi::platform::ReadIniString(settings_file, "Project", "Last", "", kProjectPathBufferChars);
}

bool RememberRecentProject(std::vector<std::filesystem::path>& recent, const std::filesystem::path& settings_file,
                           const std::filesystem::path& project) {
    // Removing the old spelling before inserting moves a reopened project to the front instead of
    // listing it twice.
    std::erase_if(recent, [&](const std::filesystem::path& entry) { return IsSameProjectPath(entry, project); });
    recent.insert(recent.begin(), project);
    if (recent.size() > kRecentProjectLimit) {
        recent.resize(kRecentProjectLimit);
    }
    std::vector<std::pair<std::string, std::string>> keys = {{"Last", project.string()}};
    for (std::size_t position = 0; position < kRecentProjectLimit; ++position) {
        // Unused positions are written as empty text; with two entries, Recent2 to Recent4 are
        // blanked, otherwise entries from an earlier, longer list would come back at the next
        // read.
        keys.emplace_back(RecentKey(position), position < recent.size() ? recent[position].string() : "");
    }
    return ReportSettingsWrite(hmi::platform::WriteIniStrings(settings_file, "Project", keys), settings_file);
}
