#include "launcher/snapshot_pictures.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <unordered_set>

#include "launcher/runtime_snapshots.h"
#include "model/storage/project_side_folders.h"
#include "platform/own_file.h"
#include "platform/own_folder_problem.h"

using hmi::platform::EntryKind;
using hmi::platform::EntryStatus;
using hmi::platform::HeldFolder;
using hmi::platform::OwnFolderProblem;

namespace {

constexpr unsigned kSnapshotFolderMode = 0755;

constexpr const char* kLeavesProject = "图片资源不能跨工程目录引用；请保存工程以打包资源：";
constexpr const char* kPictureMissing = "工程图片资源不存在或不可读：";
constexpr const char* kPictureNotOwn = "工程图片不是当前用户的文件，未创建运行快照：";
constexpr const char* kFolderInvalid = "工程资源目录无效或为链接，未创建运行快照。";
constexpr const char* kFolderNotOwn = "工程资源目录不是当前用户的文件夹，未创建运行快照。";
constexpr const char* kFolderOthersWrite = "工程资源目录他人可写，未创建运行快照。";
constexpr const char* kPictureNotRegular = "工程资源目录包含非普通文件，未创建运行快照。";
constexpr const char* kOverLimit = "工程资源数量或大小超过运行快照上限。";

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A root folder, a drive with its root ("D:/") or a network share ("//server"): no place below
// the project's folder.
bool NamesAnAbsolutePlace(const std::string& text) {
    const bool drive = text.size() >= 3 && IsAsciiLetter(text[0]) && text[1] == ':' && text[2] == '/';
    return drive || (!text.empty() && text[0] == '/');
}

// Why the side folder `name` below `parent` was not held (`error` the hold's).
std::string FolderRefusal(const HeldFolder& parent, const std::string& name, const std::string& reference, int error) {
    if (error == ENOTSUP) return "工程资源目录" + OwnFolderProblem(error) + "，未创建运行快照。";
    const EntryStatus status = parent.StatusOf(name);
    if (status.kind == EntryKind::kMissing)
        return status.error == ENOENT ? kPictureMissing + reference : kFolderInvalid;
    if (status.kind != EntryKind::kFolder) return kFolderInvalid;
    if (!status.ours) return kFolderNotOwn;
    return kFolderOthersWrite;
}

}  // namespace

bool RelativePicturePlaces(const std::vector<std::string>& references, std::vector<PicturePlace>& places,
                           std::string& reason) {
    std::unordered_set<std::string> seen;
    for (const std::string& reference : references) {
        // Projects made on Windows store "\" between names.
        std::string text = reference;
        std::replace(text.begin(), text.end(), '\\', '/');
        if (text.empty() || NamesAnAbsolutePlace(text)) continue;
        PicturePlace place;
        place.reference = reference;
        std::string joined;
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t end = std::min(text.find('/', at), text.size());
            const std::string part = text.substr(at, end - at);
            at = end + 1;
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                reason = kLeavesProject + reference;
                return false;
            }
            place.folders.push_back(part);
            joined += "/" + part;
        }
        if (place.folders.empty() || !seen.insert(joined).second) continue;
        place.name = place.folders.back();
        place.folders.pop_back();
        places.push_back(std::move(place));
    }
    return true;
}

std::string CopySnapshotPictures(const HeldFolder& project, const std::vector<PicturePlace>& places,
                                 const HeldFolder& snapshot) {
    std::size_t count = 0;
    std::uintmax_t total = 0;
    for (const PicturePlace& place : places) {
        HeldFolder from;
        HeldFolder to;
        const HeldFolder* source = &project;
        const HeldFolder* copy = &snapshot;
        for (const std::string& folder : place.folders) {
            HeldFolder next = HoldSideFolder(*source, folder);
            if (!next.IsOpen()) return FolderRefusal(*source, folder, place.reference, next.error());
            HeldFolder made = copy->OpenOrCreateFolder(folder, kSnapshotFolderMode);
            if (!made.IsOpen()) throw std::runtime_error("snapshot folder");
            from = std::move(next);
            to = std::move(made);
            source = &from;
            copy = &to;
        }
        const hmi::platform::OwnFile picture(*source, place.name);
        if (!picture.IsOpen()) {
            const int error = picture.error();
            if (error == ELOOP || error == EINVAL) return kPictureNotRegular;
            return error == EPERM ? kPictureNotOwn + place.reference : kPictureMissing + place.reference;
        }
        // Refused before a byte is copied; a file that grows meanwhile is held to the same bounds.
        const std::uintmax_t size = picture.size();
        if (++count > kMaxSnapshotAssetFiles || size > kMaxSnapshotAssetBytes ||
            size > kMaxSnapshotAssetTotalBytes - total)
            return kOverLimit;
        hmi::platform::MadeFile file;
        if (!file.Create(*copy, place.name, 0644)) throw std::runtime_error("picture copy");
        const bool copied = file.CopyFromOpen(picture.descriptor(),
                                              std::min(kMaxSnapshotAssetBytes, kMaxSnapshotAssetTotalBytes - total));
        if (!copied && file.error() == EFBIG) return kOverLimit;
        if (!copied || !file.Close()) throw std::runtime_error("picture copy");
        total += file.copied();
        file.Keep();
    }
    return {};
}
