/*
 * Makes the choosers' decisions without drawing or keeping state between calls. A filter from
 * FileFilterFor or SvgFileFilter goes both to ListFolderEntries and to ResolveFileChoice, which
 * judge names through the same MatchesFilter. ResolveFileChoice turns a typed name into a status
 * and a path, and FileChoiceMessage words that result. File system queries take error codes, so a
 * failing one reads as false or as a missing entry.
 */
#include "window/file_dialog_rules.h"

#include <algorithm>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Bytes of multi-byte UTF-8 characters lie outside A to Z and pass unchanged.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (suffix.size() > text.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                      [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

std::string Utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path PathOfUtf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

bool IsDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

FileDialogFilter FileFilterFor(bool images, bool package) {
    if (package) return {"HMI迁移包 (*.zip)", {"*.zip"}, "zip"};
    // The empty default extension makes ResolveFileChoice leave an image name as typed.
    if (images) return {"图片 (*.png;*.jpg;*.jpeg;*.bmp;*.svg)", {"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.svg"}, ""};
    return {"HMI工程 (*.hmi;*.hmi.json)", {"*.hmi", "*.hmi.json"}, "hmi"};
}

FileDialogFilter SvgFileFilter() { return {"SVG 矢量图 (*.svg)", {"*.svg"}, "svg"}; }

bool MatchesFilter(const FileDialogFilter& filter, std::string_view file_name) {
    return std::any_of(filter.patterns.begin(), filter.patterns.end(), [&](const std::string& pattern) {
        // A pattern must not be empty, as substr(1) would throw; "*.hmi" gives ".hmi".
        const std::string_view suffix = std::string_view(pattern).substr(1);  // after "*"
        // The name must be longer than the suffix: "a.zip" matches "*.zip", a bare ".zip" does
        // not.
        return file_name.size() > suffix.size() && EndsWithIgnoringCase(file_name, suffix);
    });
}

FolderEntries ListFolderEntries(const fs::path& folder, const FileDialogFilter* filter) {
    FolderEntries entries;
    std::error_code error;
    // An error while advancing ends the loop and keeps the entries found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = Utf8Of(it->path().filename());
        if (name.empty() || name.front() == '.') continue;
        // A separate error code, so that one unreadable entry does not end the listing.
        std::error_code entry_error;
        if (it->is_directory(entry_error))
            entries.folders.push_back(name);
        else if (filter != nullptr && it->is_regular_file(entry_error) && MatchesFilter(*filter, name))
            entries.files.push_back(name);
    }
    std::sort(entries.folders.begin(), entries.folders.end());
    std::sort(entries.files.begin(), entries.files.end());
    return entries;
}

FileChoice ResolveFileChoice(const fs::path& folder, std::string_view typed_name, bool save,
                             const FileDialogFilter& filter, bool may_replace) {
    if (typed_name.find_first_not_of(' ') == std::string_view::npos) return {FileChoiceStatus::empty_name, {}};
    // An absolute typed name replaces the folder: "/data" / "/tmp/a.hmi" is "/tmp/a.hmi".
    fs::path path = folder / PathOfUtf8(typed_name);
    if (IsDirectory(path)) return {FileChoiceStatus::is_folder, path};
    if (!IsDirectory(path.parent_path())) return {FileChoiceStatus::folder_missing, path};
    const std::string name = Utf8Of(path.filename());
    const bool has_default = !filter.default_extension.empty();
    if (save) {
        // With the project filter "plan" becomes "plan.hmi" and "plan.txt" becomes "plan.txt.hmi",
        // while "plan.hmi.json" stays.
        if (has_default && !MatchesFilter(filter, name)) path += "." + filter.default_extension;
        // The added extension may have produced the name of an existing folder, so the test is
        // repeated.
        if (IsDirectory(path)) return {FileChoiceStatus::is_folder, path};
        if (!Exists(path)) return {FileChoiceStatus::accepted, path};
        return {may_replace ? FileChoiceStatus::confirm_overwrite : FileChoiceStatus::name_taken, path};
    }
    // An existing typed name wins; "plan.hmi" is tried only when there is no "plan". If neither
    // exists, the path stays as typed for the message.
    if (!Exists(path) && has_default) {
        fs::path with_default = path;
        with_default += "." + filter.default_extension;
        if (Exists(with_default)) path = with_default;
    }
    return {Exists(path) ? FileChoiceStatus::accepted : FileChoiceStatus::file_missing, path};
}

std::string FileChoiceMessage(const FileChoice& choice) {
    const std::string path = Utf8Of(choice.path);
    switch (choice.status) {
    case FileChoiceStatus::empty_name: return "请输入文件名。";
    case FileChoiceStatus::folder_missing:
        return "路径不存在：" + Utf8Of(choice.path.parent_path()) + "\n请检查路径是否正确。";
    case FileChoiceStatus::file_missing: return "找不到文件：" + path + "\n请检查文件名是否正确。";
    case FileChoiceStatus::confirm_overwrite: return path + " 已存在。\n要替换它吗？";
    case FileChoiceStatus::name_taken: return path + " 已存在，不会被替换。\n请另取文件名。";
    case FileChoiceStatus::accepted:
    case FileChoiceStatus::is_folder: break;
    }
    return {};
}
