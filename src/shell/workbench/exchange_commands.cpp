/*
 * Turns menu clicks into work for the shared job slot. A command gathers its paths, has the
 * project or the exchange code build the job, and hands it to context.jobs with a message that
 * speaks of the result as done. An empty path from a dialog ends the command without a notice. The
 * commands do not ask whether the slot is free; the File menu greys them out while a job runs.
 */
#include "shell/workbench/exchange_commands.h"

#include "app/runtime_hmi.h"
#include "exchange/runtime_deployment.h"
#include "shell/workbench/background_job_slot.h"
#include "shell/workbench/workbench_shell.h"
#include "window/file_dialogs.h"

namespace {

// u8string() yields char8_t characters, which do not convert to std::string, so they are copied
// one by one. The notices are UTF-8 and need the path in the same encoding.
std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

void StartRuntimeFolderCommand(const MainMenuContext& context) {
    WorkbenchShell& shell = context.shell;
    // The job is given the project's path, not the project in memory, so edits must reach the file
    // first. A save that fails or is cancelled ends the command.
    if (shell.mode.changed && !context.save_project(false)) return;
    const std::filesystem::path project = context.hmi.ProjectFile();
    if (project.empty()) return;
    for (const HmiPrecheckIssue& issue : context.hmi.PrecheckProject()) {
        if (issue.severity == 0) {
            shell.mode.notice = "工程编译未通过，未生成运行目录：" + issue.scope + " · " + issue.message;
            return;
        }
    }
    const std::filesystem::path folder = ChooseFolder(context.device);
    if (folder.empty()) return;
    std::filesystem::path bundle;
    try {
        bundle = hmi::exchange::FindRuntimeBundleDirectory(shell.exe_folder);
    } catch (const std::filesystem::filesystem_error&) {
        // A folder that cannot be probed holds no usable bundle either.
    }
    if (bundle.empty()) {
        shell.mode.notice = "未找到完整 HMI 运行包。请从完整 HMI 安装目录启动编辑器，或先生成 RididodRunBundle。";
        return;
    }
    // The chosen folder is the parent: line.hmi with /data/out gives /data/out/line-VURER运行.
    const std::filesystem::path destination = folder / (project.stem().string() + "-VURER运行");
    context.jobs.Start(hmi::exchange::GenerateRuntimeDeployment(bundle, project, destination),
                       "客户运行目录已生成：" + Utf8(destination) + "。请交付该目录中的 Start-VURER.cmd。");
}

void StartPackageExportCommand(const MainMenuContext& context) {
    const std::filesystem::path zip = ChooseFile(context.device, true, false, true);
    if (zip.empty()) return;
    context.jobs.Start(context.hmi.ExportPackage(zip),
                       "迁移包已生成。解压到新目录后打开 project.hmi；设备通信参数请重新核对。");
}

void StartPackageImportCommand(const MainMenuContext& context) {
    const std::filesystem::path zip = ChooseFile(context.device, false, false, true);
    if (zip.empty()) return;
    const std::filesystem::path folder = ChooseFolder(context.device);
    if (folder.empty()) return;
    // The package gets a folder of its own, named without the last extension: plant.v2.zip goes to
    // plant.v2.
    const std::filesystem::path destination = folder / zip.stem();
    context.jobs.Start(context.hmi.ImportPackage(zip, destination),
                       "迁移包已导入到：" + Utf8(destination) + "；请打开其中 project.hmi，并重新核对设备通信参数。");
}
