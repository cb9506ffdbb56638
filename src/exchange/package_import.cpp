#include "exchange/package_import.h"

#include <sys/stat.h>

#include <fstream>
#include <future>
#include <memory>

#include "app/runtime_hmi.h"
#include "exchange/package_manifest.h"
#include "platform/file_commit.h"

namespace fs = std::filesystem;

namespace hmi::exchange {

namespace {

bool StartsLikeZip(const fs::path& zip)
{
    std::ifstream file(zip, std::ios::binary);
    char signature[4] = {};
    if (!file.read(signature, sizeof signature)) return false;
    const std::string_view start(signature, sizeof signature);
    return start == std::string_view("PK\x03\x04", 4) || start == std::string_view("PK\x05\x06", 4);
}

struct FileRemover {
    fs::path file;
    ~FileRemover()
    {
        std::error_code ignored;
        fs::remove(file, ignored);
    }
};

constexpr std::uintmax_t kMaxListingBytes = 1024 * 1024;

}  // namespace

std::string ImportPackageTask(const PackageTools& tools, fs::path zip, fs::path destination)
{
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
        // bsdtar reads many formats; a package is a zip and nothing else.
        if (!StartsLikeZip(zip)) return "迁移包格式或内容无效";

        const std::string suffix = UniqueNameSuffix();
        const fs::path staging = parent / (".VURER_import_" + suffix);
        const FileRemover listing{parent / (".VURER_import_" + suffix + ".list")};
        const FileRemover extraction_log{parent / (".VURER_import_" + suffix + ".extract")};
        std::string message;

        TarRunLimits listing_limits{tools.time_limit, {}, "迁移包文件数量超过限制"};
        listing_limits.watch = [&listing] {
            std::error_code ignored;
            const std::uintmax_t size = fs::file_size(listing.file, ignored);
            return ignored || size <= kMaxListingBytes;
        };
        if (!RunTarToFile(tools.tar, {"-tf", zip.string()}, listing.file, message, listing_limits)) return message;
        if (!CheckPackageListing(listing.file, message)) return message;

        if (::mkdir(staging.c_str(), 0700) != 0) return "无法创建导入暂存目录";
        StagingGuard guard(staging);
        // The unpacked size is watched while tar writes: an archive far larger unpacked than
        // packed is stopped near the limit instead of filling the disk.
        TarRunLimits extraction_limits{tools.time_limit, {}, "迁移包解压后超过容量限制"};
        extraction_limits.watch = [&staging] { return ExtractedTreeWithinLimits(staging); };
        const std::vector<std::string> extract = {"-x", "-k", "-f", zip.string(), "-C", staging.string(),
                                                  "--no-same-owner", "--no-same-permissions",
                                                  "--no-xattrs", "--no-acls", "--no-fflags"};
        if (!RunTarToFile(tools.tar, extract, extraction_log.file, message, extraction_limits)) return message;
        if (!CheckExtractedPackage(staging, message)) return message;
        // The digests and the load test only read the staging folder, so they run side by side;
        // a digest failure still comes first.
        std::future<std::string> load_test = std::async(std::launch::async, [&staging] {
            auto loaded = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
            loaded->offline_preview = true;
            std::string open_error;
            if (loaded->OpenProject(staging / kPackageProjectName, open_error)) return std::string();
            return "迁移包工程无法加载：" + open_error;
        });
        const bool verified = VerifyPackageManifest(staging, message);
        const std::string load_failure = load_test.get();
        if (!verified) return message;
        if (!load_failure.empty()) return load_failure;
        if (fs::exists(fs::symlink_status(destination))) return "导入目标目录已被占用，原工程未改动";
        std::string commit_error;
        if (!hmi::platform::CommitWithoutReplacing(staging, destination, commit_error)) {
            if (fs::exists(fs::symlink_status(destination))) return "导入目标目录已被占用，原工程未改动";
            return "迁移包导入失败，请检查ZIP、路径权限和可用空间";
        }
        guard.Disarm();
        return {};
    } catch (const std::exception&) {
        return "迁移包导入失败，请检查ZIP、路径权限和可用空间";
    }
}

}  // namespace hmi::exchange
