#include "model/storage/project_assets.h"

#include <atomic>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "model/logging/hmi_logger.h"
#include "model/storage/asset_limits.h"
#include "model/storage/image_reference.h"
#include "model/storage/path_utf8.h"
#include "model/storage/project_side_folders.h"
#include "model/storage/read_whole_file.h"
#include "model/storage/sha256_hex.h"
#include "model/storage/svg_sanitize.h"
#include "platform/file_commit.h"
#include "platform/file_permissions.h"
#include "platform/monotonic_clock.h"
#include "platform/new_file.h"
#include "platform/process_id.h"

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint32_t> part_counter{0};

struct AssetFolderUsage {
    std::uintmax_t files = 0;
    std::uintmax_t bytes = 0;
};

// Every regular file counts, whatever its name, so stray files cannot hide the folder's size.
AssetFolderUsage MeasureAssetFolder(const fs::path& assets) {
    AssetFolderUsage usage;
    if (!fs::exists(assets)) return usage;
    for (const fs::directory_entry& entry : fs::directory_iterator(assets)) {
        if (!entry.is_regular_file()) continue;
        ++usage.files;
        usage.bytes += entry.file_size();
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

fs::path NextPartName(const fs::path& assets) {
    std::string name = "p";
    name += std::to_string(hmi::platform::CurrentProcessId()) + "." +
            std::to_string(hmi::platform::MonotonicMilliseconds()) + "." + std::to_string(part_counter.fetch_add(1)) +
            ".part";
    return assets / name;
}

// The bits of an existing project file: its images are never more open than it is. A project
// file not written yet leaves the usual umask.
struct AssetPermissions {
    std::optional<unsigned> file;

    bool NarrowFolder(const fs::path& assets) const {
        return !file || hmi::platform::RestrictPermissions(assets, hmi::platform::FolderPermissionsFor(*file));
    }
    bool Apply(hmi::platform::NewFile& asset) const { return !file || asset.SetPermissions(*file); }
};

// Writes a new asset as a ".part" file and gives it its final name only when that name is still
// free, so an existing asset is never overwritten. False when the part file cannot be written.
bool WriteNewAsset(const fs::path& assets, const fs::path& destination, const std::vector<char>& bytes,
                   const AssetPermissions& permissions) {
    fs::create_directories(assets);
    if (!permissions.NarrowFolder(assets)) return false;
    const fs::path part = NextPartName(assets);
    hmi::platform::NewFile file;
    const bool written = file.Create(part) && permissions.Apply(file) && file.Write(bytes.data(), bytes.size()) &&
                         file.Sync() && file.Close();
    std::error_code ignored;
    if (!written) {
        file.Close();
        fs::remove(part, ignored);
        return false;
    }
    std::string commit_error;
    if (!hmi::platform::CommitWithoutReplacing(part, destination, commit_error)) {
        fs::remove(part, ignored);
        throw std::runtime_error("asset " + destination.string() + " not committed: " + commit_error);
    }
    if (!commit_error.empty()) {
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Project", "save_not_durable: " + commit_error);
    }
    return true;
}

}  // namespace

bool SyncProjectAssets(const std::vector<std::string>& references, const fs::path& base_folder,
                       const fs::path& project_file, std::unordered_map<std::string, std::string>& rewrites,
                       std::string& message) {
    rewrites.clear();
    rewrites.emplace(std::string(), std::string());
    const fs::path assets = ProjectAssetFolder(project_file);
    const fs::path stored_folder = assets.filename();
    AssetFolderUsage usage = MeasureAssetFolder(assets);
    const AssetPermissions permissions{hmi::platform::PermissionsOf(project_file)};
    if (fs::exists(assets) && !permissions.NarrowFolder(assets)) {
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

        const std::string extension = LowerAscii(PathToUtf8(source.extension()));
        if (!IsImageExtension(extension)) {
            message = "图片资源只支持PNG/JPG/BMP/SVG：" + reference;
            return false;
        }
        std::vector<char> bytes;
        if (!ReadWholeFile(source, bytes)) {
            message = "图片缺失、无法读取或超过32MB：" + reference;
            return false;
        }
        if (extension == ".svg") hmi_svg::Sanitize(std::string(bytes.begin(), bytes.end()));
        const std::string digest = Sha256Hex(bytes);
        if (digest.empty()) {
            message = "图片资源校验失败";
            return false;
        }

        const fs::path asset_name = digest + extension;
        const fs::path destination = assets / asset_name;
        std::error_code status_error;
        const fs::file_status status = fs::status(destination, status_error);
        if (status.type() != fs::file_type::not_found) {
            if (status_error) throw fs::filesystem_error("asset status", destination, status_error);
            std::vector<char> existing;
            if (!ReadWholeFile(destination, existing) || existing != bytes) {
                message = "工程资源校验不一致，未覆盖已有图片";
                return false;
            }
        } else {
            if (usage.files >= kMaxAssetFolderFiles || usage.bytes + bytes.size() > kMaxAssetFolderBytes) {
                message = "工程图片资源达到256张或256MB上限；请整理资源后重试";
                return false;
            }
            if (!WriteNewAsset(assets, destination, bytes, permissions)) {
                message = "图片资源写入失败";
                return false;
            }
            ++usage.files;
            usage.bytes += bytes.size();
        }
        rewrites.emplace(reference, FileNameToUtf8(stored_folder) + "/" + asset_name.native());
    }
    return true;
}
