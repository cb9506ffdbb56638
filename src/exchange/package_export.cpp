#include "exchange/package_export.h"

#include <sys/stat.h>

#include <memory>

#include "checks/check_issues.h"
#include "exchange/package_checks.h"
#include "exchange/package_manifest.h"
#include "platform/file_commit.h"

namespace fs = std::filesystem;

namespace hmi::exchange {

namespace {

// The first blocking finding of the pre-run check, or empty when none blocks.
std::string FirstBlockingFinding(const PackageProject& project) {
    for (const HmiPrecheckIssue& issue : project.Precheck())
        if (issue.severity == 0) return "工程预检未通过，未生成迁移包：" + issue.scope + " · " + issue.message;
    return {};
}

// Gives the packed zip the target name without ever replacing anything there: a rename when
// both lie on one file system, else a copy beside the target renamed into place.
std::string CommitPackage(const fs::path& packed, const fs::path& target, const std::string& suffix) {
    std::string error;
    if (hmi::platform::CommitWithoutReplacing(packed, target, error)) return {};
    if (fs::exists(fs::symlink_status(target))) return "迁移包提交失败，原文件未改动";
    // Removed on every way out, a copy that failed half-way included.
    const StagingGuard commit_file(target.parent_path() / (target.filename().string() + "." + suffix + ".tmp"));
    fs::copy_file(packed, commit_file.folder(), fs::copy_options::none);
    const bool committed = hmi::platform::CommitWithoutReplacing(commit_file.folder(), target, error);
    return committed ? std::string() : "迁移包提交失败，原文件未改动";
}

}  // namespace

std::string ExportPackageTask(const PackageTools& tools, const PackageProjectHost& projects,
                              const PackageExportInput& input) {
    try {
        if (!HasZipExtension(input.target)) return "迁移包文件名必须以.zip结尾，避免覆盖工程文件";
        const fs::path target = fs::absolute(input.target).lexically_normal();
        const fs::path parent = target.parent_path();
        if (parent.empty() || !fs::is_directory(parent)) return "迁移包目标目录不存在或不可用";
        if (fs::exists(fs::status(target)) || fs::is_symlink(fs::symlink_status(target)))
            return "迁移包已存在，为保护已有交付物请使用新的文件名";
        if (!fs::exists(tools.tar)) return "此系统没有Windows tar工具，请使用另存为并携带同名.assets目录";

        const std::string suffix = UniqueNameSuffix();
        const fs::path staging = fs::temp_directory_path() / ("VURER_export_" + suffix);
        if (::mkdir(staging.c_str(), 0700) != 0) return "无法创建独立打包临时目录";
        StagingGuard guard(staging);

        const std::unique_ptr<PackageProject> project = projects.MakeExportProject(input);
        if (std::string blocking = FirstBlockingFinding(*project); !blocking.empty()) return blocking;

        std::string message;
        if (!project->Save(staging / kPackageProjectName, message)) return message;
        if (!WritePackageManifest(staging, message)) return message;
        // Every package written here must pass the import: its limits, with its words.
        if (!CheckExtractedPackage(staging, message)) return message;

        const fs::path packed = staging / "project.zip";
        std::vector<std::string> arguments = {"-a",
                                              "-c",
                                              "-f",
                                              packed.string(),
                                              "-C",
                                              staging.string(),
                                              std::string(kPackageProjectName),
                                              std::string(kPackageManifestName)};
        if (fs::is_directory(staging / kPackageAssetFolderName)) arguments.emplace_back(kPackageAssetFolderName);
        TarRunLimits limits;
        limits.time_limit = tools.time_limit;
        const bool packed_ok =
            RunTarToFile(tools.tar, arguments, staging, staging / ("tar." + suffix + ".log"), message, limits);
        if (message == "迁移包工具无法启动") return "打包工具无法启动";
        if (!packed_ok || !fs::is_regular_file(packed)) return "工程打包失败或超过30秒，原文件未改动";
        if (fs::file_size(packed) > kMaxPackageZipBytes) return "迁移包超过300MiB限制";
        return CommitPackage(packed, target, suffix);
    } catch (const std::exception&) {
        return "工程打包失败，请检查目录权限和可用空间";
    }
}

}  // namespace hmi::exchange
