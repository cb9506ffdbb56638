#include "exchange/package_export.h"

#include <cerrno>
#include <memory>
#include <optional>

#include "checks/check_issues.h"
#include "exchange/package_checks.h"
#include "exchange/package_manifest.h"
#include "platform/held_folder.h"

namespace fs = std::filesystem;
using hmi::platform::EntryKind;
using hmi::platform::EntryStatus;
using hmi::platform::HeldFolder;
using hmi::platform::MadeFile;

namespace hmi::exchange {

namespace {

constexpr const char* kPackedName = "project.zip";
constexpr const char* kExportFailed = "工程打包失败，请检查目录权限和可用空间";
constexpr const char* kStagingOpen = "临时目录的路径可被其他用户更改，未导出迁移包";

// The first blocking finding of the pre-run check, or empty when none blocks.
std::string FirstBlockingFinding(const PackageProject& project) {
    for (const HmiPrecheckIssue& issue : project.Precheck())
        if (issue.severity == 0) return "工程预检未通过，未生成迁移包：" + issue.scope + " · " + issue.message;
    return {};
}

// Gives the packed zip the target name in the held target folder without ever replacing anything
// there: a rename when both lie on one file system, else a copy made new beside the target and
// renamed into place. Only what this job made is ever removed.
std::string CommitPackage(const HeldFolder& staging, const HeldFolder& folder, const std::string& name,
                          const std::string& suffix) {
    const std::optional<hmi::platform::FileIdentity> packed = staging.IdentityOf(kPackedName);
    if (!packed) return "工程打包失败或超过30秒，原文件未改动";
    if (staging.MoveWithoutReplacing(kPackedName, *packed, folder, name)) {
        folder.Sync();
        return {};
    }
    if (folder.IdentityOf(name)) return "迁移包提交失败，原文件未改动";
    MadeFile commit_file;
    if (!commit_file.Create(folder, name + "." + suffix + ".tmp", 0644)) return "迁移包提交失败，原文件未改动";
    if (!commit_file.CopyFrom(staging, kPackedName) || !commit_file.Sync()) return kExportFailed;
    if (!folder.MoveWithoutReplacing(commit_file.name(), commit_file.identity(), folder, name))
        return "迁移包提交失败，原文件未改动";
    commit_file.Keep();
    folder.Sync();
    return {};
}

}  // namespace

std::string ExportPackageTask(const PackageTools& tools, const PackageProjectHost& projects,
                              const PackageExportInput& input) {
    try {
        if (!HasZipExtension(input.target)) return "迁移包文件名必须以.zip结尾，避免覆盖工程文件";
        const fs::path target = fs::absolute(input.target).lexically_normal();
        const std::string name = target.filename().string();
        // Held for the whole export, and only a folder whose path no other user can change.
        const HeldFolder folder = HeldFolder::OpenChosen(target.parent_path());
        if (!folder.IsOpen() && folder.error() == EPERM)
            return "所选文件夹的路径可被其他用户更改，未导出；请选择自己的文件夹";
        if (target.parent_path().empty() || !folder.IsOpen()) return "迁移包目标目录不存在或不可用";
        if (folder.IdentityOf(name)) return "迁移包已存在，为保护已有交付物请使用新的文件名";
        if (!fs::exists(tools.tar)) return "此系统没有Windows tar工具，请使用另存为并携带同名.assets目录";

        const std::string suffix = UniqueNameSuffix();
        // The save, the manifest and the checks work by path: the staging folder is named by a
        // path no other user can change, and that path is checked to lead to the folder made.
        const fs::path temporary_path = fs::canonical(fs::temp_directory_path());
        const HeldFolder temporary = HeldFolder::OpenChosen(temporary_path);
        if (!temporary.IsOpen() && temporary.error() == EPERM) return kStagingOpen;
        hmi::platform::MadeFolder made;
        if (!made.Create(temporary, "VURER_export_" + suffix, 0700)) return "无法创建独立打包临时目录";
        const HeldFolder& staging = made.folder();
        const fs::path staging_path = temporary_path / made.name();
        if (HeldFolder::OpenChosen(staging_path).identity() != staging.identity()) return kStagingOpen;

        const std::unique_ptr<PackageProject> project = projects.MakeExportProject(input);
        if (std::string blocking = FirstBlockingFinding(*project); !blocking.empty()) return blocking;

        std::string message;
        if (!project->Save(staging_path / kPackageProjectName, message)) return message;
        if (!WritePackageManifest(staging_path, message)) return message;
        // Every package written here must pass the import: its limits, with its words.
        if (!CheckExtractedPackage(staging_path, message)) return message;

        std::vector<std::string> arguments = {"-a",
                                              "-c",
                                              "-f",
                                              kPackedName,
                                              "-C",
                                              ".",
                                              std::string(kPackageProjectName),
                                              std::string(kPackageManifestName)};
        if (staging.StatusOf(std::string(kPackageAssetFolderName)).kind == EntryKind::kFolder)
            arguments.emplace_back(kPackageAssetFolderName);
        MadeFile log;
        if (!log.Create(staging, "tar." + suffix + ".log")) return kExportFailed;
        TarRunLimits limits;
        limits.time_limit = tools.time_limit;
        const bool packed_ok =
            RunTarToFile(tools.tar, arguments, {staging.descriptor(), log.descriptor(), -1}, message, limits);
        if (message == "迁移包工具无法启动") return "打包工具无法启动";
        const EntryStatus packed = staging.StatusOf(kPackedName);
        if (!packed_ok || packed.kind != EntryKind::kFile) return "工程打包失败或超过30秒，原文件未改动";
        if (packed.size > kMaxPackageZipBytes) return "迁移包超过300MiB限制";
        return CommitPackage(staging, folder, name, suffix);
    } catch (const std::exception&) {
        return kExportFailed;
    }
}

}  // namespace hmi::exchange
