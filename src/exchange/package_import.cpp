#include "exchange/package_import.h"

#include <cerrno>
#include <future>
#include <string>
#include <vector>

#include "exchange/imported_pictures.h"
#include "exchange/package_format.h"
#include "exchange/package_manifest.h"
#include "platform/held_folder.h"
#include "platform/owned_tree.h"

namespace fs = std::filesystem;
using hmi::platform::HeldFolder;
using hmi::platform::MadeFile;

namespace hmi::exchange {

namespace {

constexpr std::uintmax_t kMaxListingBytes = 1024 * 1024;
constexpr const char* kImportFailed = "迁移包导入失败，请检查ZIP、路径权限和可用空间";
constexpr const char* kStagingReplaced = "导入暂存目录在导入过程中被移动或替换，为安全起见未导入迁移包";
constexpr const char* kPackageChanged = "迁移包在导入过程中被改动，为安全起见未导入";

// A listing that grows past any package's is stopped while tar writes it.
TarRunLimits ListingLimits(const PackageTools& tools, const MadeFile& listing) {
    TarRunLimits limits{tools.time_limit, {}, "迁移包文件数量超过限制"};
    limits.watch = [path = listing.ReadPath()] {
        std::error_code ignored;
        const std::uintmax_t size = fs::file_size(path, ignored);
        return ignored || size <= kMaxListingBytes;
    };
    return limits;
}

}  // namespace

// The chosen folder may be one that another user can write: it is held open and every name in it
// is resolved there; the package is read through one descriptor; tar works in the held staging
// folder; and the staging folder is moved into place only while it is still the one made.
std::string ImportPackageTask(const PackageTools& tools, const PackageProjectHost& projects, fs::path zip,
                              fs::path destination) {
    try {
        if (!HasZipExtension(zip)) return "请选择存在的HMI迁移ZIP包";
        const hmi::platform::ChosenFile package(zip);
        if (!package.IsRegularFile()) return "请选择存在的HMI迁移ZIP包";
        if (package.size() > kMaxPackageZipBytes) return "迁移包超过300MiB限制";
        destination = fs::absolute(destination).lexically_normal();
        const std::string name = destination.filename().string();
        const HeldFolder parent = HeldFolder::Open(destination.parent_path());
        if (destination.parent_path().empty() || name.empty() || !parent.IsOpen()) return "导入目标的上级目录不存在";
        // The checks read the package and the staging folder through their descriptors' paths.
        if (!parent.PathReachesIt()) return "系统未提供/proc，无法经已核对的目录导入迁移包";
        if (parent.IdentityOf(name)) return "导入目标目录已存在，为保护工程请使用新的目录名";
        if (!fs::is_regular_file(tools.tar)) return "此系统没有Windows tar工具，无法安全导入迁移包";
        if (!EndsWithZipDirectory(package.ReadPath())) return "迁移包格式或内容无效";

        const std::string staging_name = ".VURER_import_" + UniqueNameSuffix();
        MadeFile kinds;
        MadeFile listing;
        MadeFile extraction_log;
        if (!kinds.Create(parent, staging_name + ".kinds") || !listing.Create(parent, staging_name + ".list") ||
            !extraction_log.Create(parent, staging_name + ".extract"))
            return kTarOutputNotCreated;
        std::string message;

        // The verbose listing tells the format as tar read it and what kind each entry is; only
        // then are the names of a zip worth reading.
        if (!RunTarToFile(tools.tar, {"-t", "-v", "-v", "-f", kHandedPackage},
                          {parent.descriptor(), kinds.descriptor(), package.descriptor()}, message,
                          ListingLimits(tools, kinds)) ||
            !CheckPackageEntryKinds(kinds.ReadPath(), message))
            return message;
        if (!RunTarToFile(tools.tar, {"-tf", kHandedPackage},
                          {parent.descriptor(), listing.descriptor(), package.descriptor()}, message,
                          ListingLimits(tools, listing)) ||
            !CheckPackageListing(listing.ReadPath(), message))
            return message;

        // Made as open as the project will be and closed to everyone else while it is filled: in a
        // group folder whose setgid bit the kernel would strip from a mode change by this user (not
        // in that group), a folder is left as made, so it must be made with its final mode.
        const unsigned staged_folder_mode = hmi::platform::ProjectFolderMode();
        hmi::platform::MadeFolder made;
        if (!made.Create(parent, staging_name, staged_folder_mode) || !made.folder().RestrictPermissions(0700))
            return "无法创建导入暂存目录";
        const HeldFolder& staging = made.folder();
        // The asset folder is made here and tar keeps an existing folder as it is (-k), so the
        // archive's folder modes never reach the disk; its file modes are replaced right after.
        const HeldFolder assets = staging.CreateFolder(std::string(kPackageAssetFolderName), staged_folder_mode);
        if (!assets.IsOpen() || !assets.RestrictPermissions(0700)) return "无法创建导入暂存目录";
        // The unpacked size is watched while tar writes: an archive far larger unpacked than
        // packed is stopped near the limit instead of filling the disk.
        TarRunLimits extraction_limits{tools.time_limit, {}, "迁移包解压后超过容量限制"};
        extraction_limits.watch = [tree = staging.PathOf()] { return ExtractedTreeWithinLimits(tree); };
        const std::vector<std::string> extract = {"-x",
                                                  "-k",
                                                  "-f",
                                                  kHandedPackage,
                                                  "-C",
                                                  ".",
                                                  "--no-same-owner",
                                                  "--no-same-permissions",
                                                  "--no-xattrs",
                                                  "--no-acls",
                                                  "--no-fflags"};
        const bool extracted =
            RunTarToFile(tools.tar, extract, {staging.descriptor(), extraction_log.descriptor(), package.descriptor()},
                         message, extraction_limits);
        if (!staging.SetTreeModes(0700, 0600) || !extracted) return extracted ? kImportFailed : message;
        staging.RemoveEmptyFolder(std::string(kPackageAssetFolderName));
        if (!CheckExtractedPackage(staging.PathOf(), message)) return message;
        // The digests and the load test only read the staging folder, so they run side by side;
        // a digest failure still comes first.
        std::future<std::string> load_test =
            std::async(std::launch::async, [project = staging.PathOf(std::string(kPackageProjectName)), &projects] {
                std::string open_error;
                std::vector<std::string> pictures;
                if (!projects.OpensOffline(project, open_error, pictures)) return "迁移包工程无法加载：" + open_error;
                const std::string absolute = AbsolutePictureReference(pictures);
                if (!absolute.empty()) return "迁移包工程图片引用了本机绝对路径，未导入：" + absolute;
                return std::string();
            });
        const bool verified = VerifyPackageManifest(staging.PathOf(), message);
        const std::string load_failure = load_test.get();
        if (!verified || !VerifyPackagePictures(staging.PathOf(), message)) return message;
        if (!load_failure.empty()) return load_failure;
        if (package.ChangedSinceOpened()) return kPackageChanged;
        if (parent.IdentityOf(name)) return "导入目标目录已被占用，原工程未改动";
        if (parent.IdentityOf(staging_name) != staging.identity()) return kStagingReplaced;
        if (!staging.SetTreeModes(hmi::platform::ProjectFolderMode(), hmi::platform::ProjectFileMode()))
            return kImportFailed;
        if (!parent.MoveWithoutReplacing(staging_name, staging.identity(), parent, name)) {
            if (errno == ESTALE) return kStagingReplaced;
            if (parent.IdentityOf(name)) return "导入目标目录已被占用，原工程未改动";
            return kImportFailed;
        }
        made.Keep();
        parent.Sync();
        return {};
    } catch (const std::exception&) {
        return kImportFailed;
    }
}

}  // namespace hmi::exchange
