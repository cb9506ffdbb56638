#include "model/storage/history_version_match.h"

#include <array>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "model/storage/history_manifest.h"
#include "model/storage/project_side_folders.h"

namespace fs = std::filesystem;

namespace {

bool IsPlainFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return !error && fs::is_regular_file(status);
}

bool IsRegularFile(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::is_regular_file(status);
}

// `copy` must be a plain file; `original` may be reached through a link only when allowed,
// because the version builder follows a linked project file but refuses linked assets.
bool SameBytes(const fs::path& original, bool follow_original_link, const fs::path& copy) {
    const bool original_ok = follow_original_link ? IsRegularFile(original) : IsPlainFile(original);
    if (!original_ok || !IsPlainFile(copy)) return false;
    const fs::path& a = original;
    const fs::path& b = copy;
    std::error_code error_a;
    std::error_code error_b;
    if (fs::file_size(a, error_a) != fs::file_size(b, error_b) || error_a || error_b) return false;
    std::ifstream stream_a(a, std::ios::binary);
    std::ifstream stream_b(b, std::ios::binary);
    if (!stream_a || !stream_b) return false;
    std::array<char, 65536> buffer_a;
    std::array<char, 65536> buffer_b;
    while (true) {
        stream_a.read(buffer_a.data(), buffer_a.size());
        stream_b.read(buffer_b.data(), buffer_b.size());
        const std::streamsize count = stream_a.gcount();
        if (count != stream_b.gcount()) return false;
        if (!std::equal(buffer_a.data(), buffer_a.data() + count, buffer_b.data())) return false;
        if (stream_a.bad() || stream_b.bad()) return false;
        if (count < static_cast<std::streamsize>(buffer_a.size())) return stream_a.eof() && stream_b.eof();
    }
}

bool FileHoldsText(const fs::path& path, const std::string& text) {
    if (!IsPlainFile(path)) return false;
    std::ifstream stream(path, std::ios::binary);
    std::string content(text.size() + 1, '\0');
    stream.read(content.data(), static_cast<std::streamsize>(content.size()));
    return !stream.bad() && stream.gcount() == static_cast<std::streamsize>(text.size()) &&
           content.compare(0, text.size(), text) == 0;
}

// Names of the entries of a folder, each with whether it is a directory (not following links);
// false when the folder cannot be listed.
bool ListFolder(const fs::path& folder, std::map<fs::path, bool>& entries) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code status_error;
        const bool directory = it->is_directory(status_error) && !it->is_symlink(status_error);
        if (status_error) return false;
        entries.emplace(it->path().filename(), directory);
    }
    return !error;
}

bool SameAssetFolders(const fs::path& assets, const fs::path& copied_assets) {
    std::map<fs::path, bool> originals;
    std::map<fs::path, bool> copies;
    if (!ListFolder(assets, originals) || !ListFolder(copied_assets, copies)) return false;
    if (originals.size() != copies.size()) return false;
    for (const auto& [name, is_directory] : originals) {
        if (is_directory || copies.count(name) == 0) return false;
        if (!SameBytes(assets / name, false, copied_assets / name)) return false;
    }
    return true;
}

}  // namespace

bool HistoryVersionMatchesProject(const fs::path& version_folder, const fs::path& project_file) {
    const fs::path assets = ProjectAssetFolder(project_file);
    std::error_code error;
    const fs::file_status assets_status = fs::status(assets, error);
    const bool has_assets = !error && fs::is_directory(assets_status);
    if (!has_assets && !error && assets_status.type() != fs::file_type::not_found) return false;

    std::map<fs::path, bool> entries;
    if (!ListFolder(version_folder, entries)) return false;
    if (entries.size() != (has_assets ? 3u : 2u)) return false;
    if (!SameBytes(project_file, true, version_folder / project_file.filename())) return false;
    if (!FileHoldsText(version_folder / kHistoryManifestName, HistoryManifestText(project_file))) {
        return false;
    }
    if (!has_assets) return true;
    const fs::path copied_assets = version_folder / assets.filename();
    const auto copied = entries.find(assets.filename());
    return copied != entries.end() && copied->second && SameAssetFolders(assets, copied_assets);
}
