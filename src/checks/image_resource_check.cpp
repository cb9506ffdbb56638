#include <optional>
#include <system_error>

#include "checks/check_text_rules.h"
#include "checks/project_checker.h"
#include "model/storage/asset_limits.h"
#include "model/storage/project_picture_read.h"

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "C:\..." or "C:/...": a drive with its root folder.
bool HasDriveRoot(const std::string& text) {
    return text.size() >= 3 && IsAsciiLetter(text[0]) && text[1] == ':' && IsSeparator(text[2]);
}

// "\\server\..." or "\\?\...": a network or device root name.
bool HasNetworkRoot(const std::string& text) {
    return text.size() >= 3 && text[0] == '\\' && text[1] == '\\' && !IsSeparator(text[2]);
}

// The picture read as the page and the runtime snapshot read it: nothing when it is taken, else
// why not.
std::optional<ProjectPictureRead> PictureRefused(const fs::path& project_file, const fs::path& picture) {
    ProjectPictureRead read = ReadProjectPicture(project_file, picture, kMaxAssetFileBytes);
    if (read.status == ProjectPictureStatus::kRead) return std::nullopt;
    read.bytes.clear();
    return read;
}

// The file a reference names on this machine. Projects made on Windows store "\" between
// names; elsewhere that is a name character, so it is read as a separator here.
fs::path LocalPath(std::string text) {
#ifndef _WIN32
    for (char& c : text)
        if (c == '\\') c = '/';
#endif
    return fs::path(text);
}

// A Windows drive or network path cannot name a file on another system.
bool ReachableHere([[maybe_unused]] const std::string& text) {
#ifdef _WIN32
    return true;
#else
    return !HasDriveRoot(text) && !HasNetworkRoot(text);
#endif
}

}  // namespace

void CheckImageResource(const fs::path& project_file, std::vector<HmiPrecheckIssue>& issues, int widget_id,
                        const std::string& scope, const std::string& reference) {
    if (reference.empty()) return;
    try {
        hmi::WidenUtf8(reference);
    } catch (const std::system_error&) {
        AddPrecheckIssue(issues, 0, widget_id, scope, "图片资源路径不是有效的UTF-8文本，无法查找该文件");
        return;
    }
    const bool absolute = HasDriveRoot(reference) || HasNetworkRoot(reference) || fs::path(reference).is_absolute();
    if (!absolute) {
        if (PathHasParentStep(fs::path(reference))) {
            AddPrecheckIssue(issues, 0, widget_id, scope, "图片资源不能跨工程目录引用；请保存工程以打包资源");
            return;
        }
        if (const auto refused = PictureRefused(project_file, project_file.parent_path() / LocalPath(reference)))
            AddPrecheckIssue(issues, 0, widget_id, scope, ProjectPictureRefusal(*refused, reference));
        return;
    }
    AddPrecheckIssue(issues, 1, widget_id, scope, kAbsolutePictureWarning);
    if (!ReachableHere(reference)) {
        AddPrecheckIssue(issues, 0, widget_id, scope, "图片资源不存在或不可读");
        return;
    }
    const auto refused = PictureRefused(project_file, LocalPath(reference));
    if (refused && refused->status == ProjectPictureStatus::kAbsent)
        AddPrecheckIssue(issues, 0, widget_id, scope, "图片资源不存在或不可读");
    else if (refused)
        AddPrecheckIssue(issues, 0, widget_id, scope, ProjectPictureRefusal(*refused, reference));
}

bool StopsProduction(const HmiPrecheckIssue& issue) {
    return issue.severity == 0 || issue.message == kAbsolutePictureWarning;
}
