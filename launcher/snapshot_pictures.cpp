/*
 * Turns the picture references a project stores into places below its folder, then copies those
 * pictures to the same places in a snapshot. RelativePicturePlaces works on text alone; its list
 * feeds CopySnapshotPictures, which joins each place to the project's folder steps, reads the
 * picture and writes its bytes below the held snapshot folder. Refusals come back as text for the
 * user, while folders or copies that cannot be made throw.
 */
#include "launcher/snapshot_pictures.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "launcher/runtime_snapshots.h"
#include "model/storage/project_picture_read.h"

using hmi::platform::HeldFolder;

namespace {

constexpr const char* kLeavesProject = "图片资源不能跨工程目录引用；请保存工程以打包资源：";
constexpr const char* kOverLimit = "工程资源数量或大小超过运行快照上限。";

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A root folder, a drive with its root ("D:/") or a network share ("//server"): no place below
// the project's folder.
bool NamesAnAbsolutePlace(const std::string& text) {
    // Backslashes must already be slashes here. "C:logo.png" has no slash after the colon and so
    // counts as relative.
    const bool drive = text.size() >= 3 && IsAsciiLetter(text[0]) && text[1] == ':' && text[2] == '/';
    return drive || (!text.empty() && text[0] == '/');
}

}  // namespace

// Places are appended, and those added before a refusal stay in the list.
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
        // "a//./b.png" splits into "a", "", "." and "b.png", of which "a" and "b.png" are kept.
        // The last part ends at the text's size, which moves `at` past it and ends the loop.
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
        // Duplicates are found by the cleaned names: "img/a.png" and "img\.\a.png" both join to
        // "/img/a.png", so the second is dropped. A reference like "./" leaves no names and is
        // skipped.
        if (place.folders.empty() || !seen.insert(joined).second) continue;
        place.name = place.folders.back();
        place.folders.pop_back();
        places.push_back(std::move(place));
    }
    return true;
}

std::string CopySnapshotPictures(const std::vector<std::string>& project_folder, unsigned project_owner,
                                 const std::vector<PicturePlace>& places, const HeldFolder& snapshot) {
    const HeldFolder root = HeldFolder::Open("/");
    std::size_t count = 0;
    std::uintmax_t total = 0;
    for (const PicturePlace& place : places) {
        if (++count > kMaxSnapshotAssetFiles) return kOverLimit;
        std::vector<std::string> steps = project_folder;
        steps.insert(steps.end(), place.folders.begin(), place.folders.end());
        steps.push_back(place.name);
        // Read as the page and the check read it, so that every project the check passes starts.
        const ProjectPictureRead picture = ReadProjectPictureBelow(
            root, "/", project_owner, steps, std::min(kMaxSnapshotAssetBytes, kMaxSnapshotAssetTotalBytes - total));
        if (picture.status == ProjectPictureStatus::kTooLarge) return kOverLimit;
        if (picture.status != ProjectPictureStatus::kRead) return ProjectPictureRefusal(picture, place.reference);
        // `to` owns the deepest folder opened so far and `copy` points at it, or at the snapshot
        // when there are none. Each child is opened before it replaces its parent, which therefore
        // stays open for the call.
        HeldFolder to;
        const HeldFolder* copy = &snapshot;
        for (const std::string& folder : place.folders) {
            HeldFolder made = copy->OpenOrCreateFolder(folder, kSnapshotFolderMode);
            if (!made.IsOpen()) throw std::runtime_error("snapshot folder");
            to = std::move(made);
            copy = &to;
        }
        hmi::platform::MadeFile file;
        if (!file.Create(*copy, place.name, SnapshotCopyMode(picture.mode)) ||
            !file.Write(picture.bytes.data(), picture.bytes.size()) || !file.Close())
            throw std::runtime_error("picture copy");
        // The sum lowers the next read's limit: after 250000000 bytes, 18435456 of 268435456 are
        // left, less than the 33554432 allowed per picture.
        total += picture.bytes.size();
        file.Keep();
    }
    return {};
}
