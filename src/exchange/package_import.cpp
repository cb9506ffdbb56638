#include "exchange/package_import.h"

#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "exchange/package_format.h"
#include "exchange/package_manifest.h"
#include "platform/file_commit.h"
#include "platform/owned_tree.h"

namespace fs = std::filesystem;

namespace hmi::exchange {

namespace {

struct FileRemover {
    fs::path file;
    ~FileRemover() {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
};

constexpr std::uintmax_t kMaxListingBytes = 1024 * 1024;
constexpr const char* kImportFailed = "迁移包导入失败，请检查ZIP、路径权限和可用空间";

// A listing that grows past any package's is stopped while tar writes it.
TarRunLimits ListingLimits(const PackageTools& tools, const fs::path& listing) {
    TarRunLimits limits{tools.time_limit, {}, "迁移包文件数量超过限制"};
    limits.watch = [listing] {
        std::error_code ignored;
        const std::uintmax_t size = fs::file_size(listing, ignored);
        return ignored || size <= kMaxListingBytes;
    };
    return limits;
}

}  // namespace

std::string ImportPackageTask(const PackageTools& tools, const PackageProjectHost& projects, fs::path zip,
                              fs::path destination) {
    try {
        if (!HasZipExtension(zip) || !fs::is_regular_file(zip)) return "请选择存在的HMI迁移ZIP包";
        if (fs::file_size(zip) > kMaxPackageZipBytes) return "迁移包超过300MiB限制";
        zip = fs::absolute(zip).lexically_normal();
        destination = fs::absolute(destination).lexically_normal();
        const fs::path parent = destination.parent_path();
        if (parent.empty() || destination.filename().empty() || !fs::is_directory(parent))
            return "导入目标的上级目录不存在";
        if (fs::exists(fs::symlink_status(destination))) return "导入目标目录已存在，为保护工程请使用新的目录名";
        if (!fs::is_regular_file(tools.tar)) return "此系统没有Windows tar工具，无法安全导入迁移包";
        if (!EndsWithZipDirectory(zip)) return "迁移包格式或内容无效";

        const std::string suffix = UniqueNameSuffix();
        const fs::path staging = parent / (".VURER_import_" + suffix);
        const FileRemover listing{parent / (".VURER_import_" + suffix + ".list")};
        const FileRemover kinds{parent / (".VURER_import_" + suffix + ".kinds")};
        const FileRemover extraction_log{parent / (".VURER_import_" + suffix + ".extract")};
        std::string message;

        // The verbose listing tells the format as tar read it and what kind each entry is; only
        // then are the names of a zip worth reading.
        if (!RunTarToFile(tools.tar, {"-t", "-v", "-v", "-f", zip.string()}, parent, kinds.file, message,
                          ListingLimits(tools, kinds.file)) ||
            !CheckPackageEntryKinds(kinds.file, message))
            return message;
        if (!RunTarToFile(tools.tar, {"-tf", zip.string()}, parent, listing.file, message,
                          ListingLimits(tools, listing.file)) ||
            !CheckPackageListing(listing.file, message))
            return message;

        if (::mkdir(staging.c_str(), 0700) != 0) return "无法创建导入暂存目录";
        StagingGuard guard(staging);
        // The asset folder is made here and tar keeps an existing folder as it is (-k), so the
        // archive's folder modes never reach the disk; its file modes are replaced right after.
        const fs::path assets = staging / kPackageAssetFolderName;
        if (::mkdir(assets.c_str(), 0700) != 0) return "无法创建导入暂存目录";
        // The unpacked size is watched while tar writes: an archive far larger unpacked than
        // packed is stopped near the limit instead of filling the disk.
        TarRunLimits extraction_limits{tools.time_limit, {}, "迁移包解压后超过容量限制"};
        extraction_limits.watch = [&staging] { return ExtractedTreeWithinLimits(staging); };
        const std::vector<std::string> extract = {"-x",
                                                  "-k",
                                                  "-f",
                                                  zip.string(),
                                                  "-C",
                                                  staging.string(),
                                                  "--no-same-owner",
                                                  "--no-same-permissions",
                                                  "--no-xattrs",
                                                  "--no-acls",
                                                  "--no-fflags"};
        const bool extracted =
            RunTarToFile(tools.tar, extract, staging, extraction_log.file, message, extraction_limits);
        if (!hmi::platform::SetTreeModes(staging, 0700, 0600) || !extracted) return extracted ? kImportFailed : message;
        ::rmdir(assets.c_str());
        if (!CheckExtractedPackage(staging, message)) return message;
        // The digests and the load test only read the staging folder, so they run side by side;
        // a digest failure still comes first.
        std::future<std::string> load_test = std::async(std::launch::async, [&staging, &projects] {
            std::string open_error;
            if (projects.OpensOffline(staging / kPackageProjectName, open_error)) return std::string();
            return "迁移包工程无法加载：" + open_error;
        });
        const bool verified = VerifyPackageManifest(staging, message);
        const std::string load_failure = load_test.get();
        if (!verified) return message;
        if (!load_failure.empty()) return load_failure;
        if (fs::exists(fs::symlink_status(destination))) return "导入目标目录已被占用，原工程未改动";
        if (!hmi::platform::SetTreeModes(staging, hmi::platform::ProjectFolderMode(), hmi::platform::ProjectFileMode()))
            return kImportFailed;
        std::string commit_error;
        if (!hmi::platform::CommitWithoutReplacing(staging, destination, commit_error)) {
            if (fs::exists(fs::symlink_status(destination))) return "导入目标目录已被占用，原工程未改动";
            return kImportFailed;
        }
        guard.Disarm();
        return {};
    } catch (const std::exception&) {
        return kImportFailed;
    }
}

}  // namespace hmi::exchange
