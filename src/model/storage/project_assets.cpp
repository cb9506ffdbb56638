#include "model/storage/project_assets.h"

#include <atomic>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "model/logging/hmi_logger.h"
#include "model/storage/asset_limits.h"
#include "model/storage/image_reference.h"
#include "model/storage/path_utf8.h"
#include "model/storage/project_picture_read.h"
#include "model/storage/project_side_folders.h"
#include "model/storage/read_whole_file.h"
#include "model/storage/sha256_hex.h"
#include "model/storage/svg_sanitize.h"
#include "platform/error_text.h"
#include "platform/file_permissions.h"
#include "platform/held_folder.h"
#include "platform/monotonic_clock.h"
#include "platform/own_file.h"
#include "platform/own_folder_problem.h"
#include "platform/process_id.h"

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint32_t> part_counter{0};

struct AssetFolderUsage {
    std::uintmax_t files = 0;
    std::uintmax_t bytes = 0;
};

// Every regular file counts, whatever its name, so stray files cannot hide the folder's size.
AssetFolderUsage MeasureAssetFolder(const hmi::platform::HeldFolder& assets) {
    AssetFolderUsage usage;
    std::vector<std::string> names;
    if (!assets.IsOpen()) return usage;
    if (!assets.ListNames(names)) throw std::runtime_error("工程图片目录无法列出：" + hmi::platform::ErrorText(errno));
    for (const std::string& name : names) {
        const hmi::platform::EntryStatus status = assets.StatusOf(name);
        if (status.kind != hmi::platform::EntryKind::kFile) continue;
        ++usage.files;
        usage.bytes += status.size;
    }
    return usage;
}

std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool IsImageExtension(const std::string& extension) {
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".bmp" ||
           extension == ".svg";
}

// The extension an asset keeps: the source's, lower-cased; empty when no image may have it.
std::string AssetExtension(const fs::path& source) {
    const std::string extension = LowerAscii(PathToUtf8(source.extension()));
    return IsImageExtension(extension) ? extension : std::string();
}

std::string NextPartName() {
    std::string name = "p";
    name += std::to_string(hmi::platform::CurrentProcessId()) + "." +
            std::to_string(hmi::platform::MonotonicMilliseconds()) + "." + std::to_string(part_counter.fetch_add(1)) +
            ".part";
    return name;
}

// The bits of the existing project file of this user: its images are never more open than it is.
// A project file not written yet leaves the usual umask.
struct AssetPermissions {
    std::optional<unsigned> file;

    bool NarrowFolder(const hmi::platform::HeldFolder& assets) const {
        return !file || assets.RestrictPermissions(hmi::platform::FolderPermissionsFor(*file));
    }
    bool Apply(hmi::platform::MadeFile& asset) const { return !file || asset.SetMode(*file); }
};

// Writes a new asset as a ".part" file in the held asset folder and gives it its final name only
// when that name is still free, so an existing asset is never overwritten. False when the part
// file cannot be written; a part left by a failure is removed only while it is still the one made.
bool WriteNewAsset(const hmi::platform::HeldFolder& assets, const std::string& name, const std::vector<char>& bytes,
                   const AssetPermissions& permissions) {
    if (!permissions.NarrowFolder(assets)) return false;
    hmi::platform::MadeFile part;
    const bool written = part.Create(assets, NextPartName(), 0644) && permissions.Apply(part) &&
                         part.Write(bytes.data(), bytes.size()) && part.Sync() && part.Close();
    if (!written) return false;
    if (!assets.MoveWithoutReplacing(part.name(), part.identity(), assets, name))
        throw std::runtime_error(
            "图片 " + name + " 无法存入工程图片目录：" +
            (errno == EEXIST ? std::string("已有同名的其他文件") : hmi::platform::ErrorText(errno)));
    part.Keep();
    if (!assets.Sync()) HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Project", "save_not_durable: assets");
    return true;
}

}  // namespace

bool SyncProjectAssets(const std::vector<std::string>& references, const fs::path& base_folder,
                       const hmi::platform::HeldFolder& project_folder, const std::string& project_name,
                       const std::optional<unsigned>& project_permissions,
                       std::unordered_map<std::string, std::string>& rewrites, std::string& message) {
    rewrites.clear();
    rewrites.emplace(std::string(), std::string());
    const fs::path project_file = fs::path(project_name);
    const fs::path stored_folder = ProjectAssetFolder(project_file).filename();
    // Held open below the project's folder, never through a link: another user who can write the
    // project's folder cannot turn the pictures, or the narrowing of modes, to a folder elsewhere.
    hmi::platform::HeldFolder assets = HoldSideFolder(project_folder, stored_folder.string());
    if (!assets.IsOpen() && assets.error() != ENOENT) {
        message = "工程图片目录" + hmi::platform::OwnFolderProblem(assets) + "，未保存";
        return false;
    }
    // A folder made for a picture that then could not be written goes again.
    hmi::platform::FoldersMadeOnTheWay made;
    AssetFolderUsage usage = MeasureAssetFolder(assets);
    const AssetPermissions permissions{project_permissions};
    if (assets.IsOpen() && !permissions.NarrowFolder(assets)) {
        message = "图片资源写入失败";
        return false;
    }

    for (const std::string& reference : references) {
        if (rewrites.count(reference) != 0) continue;
        // References read "\" as a separator, so no stored reference could name this folder.
        if (FileNameToUtf8(stored_folder).find('\\') != std::string::npos) {
            message = "工程文件名含“\\”，图片引用无法指向其资源目录；请改名后保存";
            return false;
        }
        PathFromUtf8(reference);  // throws on a reference that is not UTF-8
        const ImageReferenceTarget target = ResolveImageReference(base_folder, reference);
        if (!target.error.empty()) {
            message = target.error;
            return false;
        }
        const fs::path& source = target.path;

        const std::string extension = AssetExtension(source);
        if (extension.empty()) {
            message = "图片资源只支持PNG/JPG/BMP/SVG：" + reference;
            return false;
        }
        std::vector<char> bytes;
        if (!ReadWholeFile(source, bytes)) {
            message = "图片缺失、无法读取或超过32MB：" + reference;
            return false;
        }
        // A stored picture someone rewrote in place is not taken for the one its name stands for.
        if (!MatchesContentAddress(PathToUtf8(source.filename()), bytes)) {
            message = "图片内容与其文件名中的校验值不符，未保存：" + reference;
            return false;
        }
        if (extension == ".svg") hmi_svg::Sanitize(std::string(bytes.begin(), bytes.end()));
        const std::string digest = Sha256Hex(bytes);
        if (digest.empty()) {
            message = "图片资源校验失败";
            return false;
        }

        const fs::path asset_name = digest + extension;
        // What is at the name is read only when it is a regular file of this user, opened without
        // following a link: a link in its place is never read through, another's picture never
        // stands for ours.
        const hmi::platform::OwnFile existing =
            assets.IsOpen() ? hmi::platform::OwnFile(assets, asset_name.string()) : hmi::platform::OwnFile();
        const bool name_free = !assets.IsOpen() || existing.error() == ENOENT;
        if (!name_free) {
            if (existing.error() == EPERM) {
                message = "工程图片目录中的同名图片属于其他用户，未保存：" + reference;
                return false;
            }
            std::vector<char> held;
            if (!existing.IsOpen() || !existing.ReadAll(held, kMaxAssetFileBytes) || held != bytes) {
                message = "工程资源校验不一致，未覆盖已有图片";
                return false;
            }
        } else {
            if (usage.files >= kMaxAssetFolderFiles || usage.bytes + bytes.size() > kMaxAssetFolderBytes) {
                message = "工程图片资源达到256张或256MB上限；请整理资源后重试";
                return false;
            }
            if (!assets.IsOpen()) assets = HoldSideFolder(project_folder, stored_folder.string(), made);
            if (!assets.IsOpen() || !WriteNewAsset(assets, asset_name.string(), bytes, permissions)) {
                message = "图片资源写入失败";
                return false;
            }
            ++usage.files;
            usage.bytes += bytes.size();
        }
        rewrites.emplace(reference, StoredAssetReference(project_file, asset_name.native()));
    }
    made.Keep();
    return true;
}

bool SyncProjectAssets(const std::vector<std::string>& references, const fs::path& base_folder,
                       const fs::path& project_file, std::unordered_map<std::string, std::string>& rewrites,
                       std::string& message) {
    const hmi::platform::HeldFolder folder = hmi::platform::HeldFolder::Open(
        project_file.parent_path().empty() ? fs::path(".") : project_file.parent_path());
    if (!folder.IsOpen())
        throw std::runtime_error("工程所在文件夹无法打开：" + hmi::platform::ErrorText(folder.error()));
    const std::string name = project_file.filename().string();
    const hmi::platform::OwnFile project(folder, name);
    return SyncProjectAssets(references, base_folder, folder, name,
                             project.IsOpen() ? std::optional<unsigned>(project.permissions()) : std::nullopt, rewrites,
                             message);
}

std::string StoredAssetReference(const fs::path& project_file, const std::string& asset_name) {
    return FileNameToUtf8(ProjectAssetFolder(project_file).filename()) + "/" + asset_name;
}

std::unordered_map<std::string, std::string> MeasuredAssetReferences(const std::vector<std::string>& references,
                                                                     const fs::path& base_folder,
                                                                     const fs::path& project_file) {
    static const std::string kDigest(64, '0');
    std::unordered_map<std::string, std::string> table;
    table.emplace(std::string(), std::string());
    for (const std::string& reference : references) {
        if (table.count(reference) != 0) continue;
        const ImageReferenceTarget target = ResolveImageReference(base_folder, reference);
        const std::string extension = target.error.empty() ? AssetExtension(target.path) : std::string();
        table.emplace(reference,
                      extension.empty() ? reference : StoredAssetReference(project_file, kDigest + extension));
    }
    return table;
}
