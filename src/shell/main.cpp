#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "app/project_opener.h"
#include "app/runtime_hmi.h"
#include "checks/finding_places.h"
#include "checks/headless_report.h"
#include "checks/project_checker.h"
#include "comm/device_session.h"
#include "editor/devices/opc_browse_task.h"
#include "model/logging/hmi_logger.h"
#include "model/project_io/project_file_limits.h"
#include "model/settings/data_root.h"
#include "model/settings/settings_files.h"
#include "model/storage/project_picture_read.h"
#include "platform/descriptor_limit.h"
#include "platform/display_errors.h"
#include "platform/freed_memory_reuse.h"
#include "platform/ini_store.h"
#include "platform/own_data_folder.h"
#include "platform/own_folder_problem.h"
#include "platform/owners_file_read.h"
#include "platform/program_folder.h"
#include "platform/termination_request.h"
#include "platform/user_data_folder.h"
#include "shell/actions/run_actions.h"
#include "shell/developer_switch_guard.h"
#include "shell/entry/exit_codes.h"
#include "shell/entry/handover_inbox.h"
#include "shell/entry/project_validation.h"
#include "shell/entry/second_start_report.h"
#include "shell/entry/single_instance.h"
#include "shell/entry/startup_options.h"
#include "shell/entry/startup_usage.h"
#include "shell/entry/unsaved_copy_notice.h"
#include "shell/entry/usage_text.h"
#include "shell/program_version.h"
#include "shell/workbench/workbench.h"
#include "window/box_window.h"
#include "window/graphics_device.h"
#include "window/gui_buffers.h"
#include "window/message_box.h"
#include "window/shell_utilities.h"

namespace {

// The headless check of the launcher: a temporary application object, the project, the pre-run
// check. It makes no folder, log file, lock or window; what stops the run goes to standard error,
// one line each, for the launcher to show, and the warnings to standard output.
ProjectCheckResult CheckProject(const std::filesystem::path& project) {
    // Production takes the file only by the rule it takes the pictures by: the check says so first.
    const ProjectPictureRead file =
        ReadProjectFileByRule(project, hmi::platform::OwnerOfFile(project), kMaxProjectFileBytes);
    if (file.status == ProjectPictureStatus::kUntrusted) {
        std::fprintf(stderr, "%s\n", ProjectFileRefusal(file, project).c_str());
        return ProjectCheckResult::kCannotOpen;
    }
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    std::string message;
    if (!OpenProjectFile(hmi, project, message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return ProjectCheckResult::kCannotOpen;
    }
    const std::vector<HmiPrecheckIssue> issues = hmi.PrecheckProject();
    // Production's check: what production cannot show stops it, not only what stops a desk run.
    const HeadlessCheckLines lines = HeadlessCheckReport(issues, FindingPlaces(hmi));
    for (const std::string& line : lines.errors) std::fprintf(stderr, "%s\n", line.c_str());
    // Warnings stop nothing; the launcher shows standard error as the reasons a start was refused.
    for (const std::string& line : lines.warnings) std::fprintf(stdout, "%s\n", line.c_str());
    return lines.errors.empty() ? ProjectCheckResult::kPassed : ProjectCheckResult::kBlockingIssues;
}

// The folders the settings and diagnostics go to. A folder that cannot be made does not stop the
// workbench; the window says so once it is up.
void CreateDataFolders(const std::filesystem::path& data_folder, std::string& notice) {
    for (const char* name : {"config", "diagnostics"}) {
        const hmi::platform::HeldFolder held = hmi::platform::HoldPrivateDataFolder(data_folder, name);
        if (!held.IsOpen())
            notice = "无法创建文件夹 " + (data_folder / name).string() + "：" +
                     hmi::platform::OwnFolderProblem(held.error()) + "。设置和诊断文件不会保存。";
    }
}

// A copy kept when the display was lost is told at the next start that has a window, once, with
// a button to open each.
void TellUnsavedCopies(WorkbenchShell& shell, std::string& notice) {
    const std::string told = hmi::platform::ReadIniString(shell.settings_file, "Project", "UnsavedCopiesTold", "0", 32);
    std::int64_t told_until = 0;
    std::from_chars(told.data(), told.data() + told.size(), told_until);
    const UnsavedCopies found = FindUnsavedCopies(shell.data_folder, told_until);
    if (found.copies.empty()) return;
    AddNoticeLine(notice, UnsavedCopiesNotice(found.copies));
    shell.notice_files = NoticeFileOffer{notice, found.copies};
    hmi::platform::WriteIniString(shell.settings_file, "Project", "UnsavedCopiesTold", std::to_string(found.newest));
}

// The claim's detail also says when the first instance cannot receive hand-overs.
void LogInstanceDetail(const InstanceClaim& claim) {
    if (!claim.detail.empty()) HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Host", claim.detail);
}

// A second start that did not hand its project over says so on standard error, and in a message
// where a window can be shown: it opens no workbench, so the user would otherwise see nothing.
void TellSecondStartOutcome(const std::filesystem::path& data_folder, const std::string& text) {
    std::fprintf(stderr, "Rididod: %s\n", text.c_str());
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return;
    BoxWindow window(data_folder, "Rididod", "AI.Rididod.Notice");
    GraphicsDevice* device = window.Open();
    if (device == nullptr) return;
    MessageBoxRequest request;
    request.text = text;
    request.caption = "Rididod";
    request.icon = MessageBoxIcon::warning;
    ShowMessageBox(*device, request);
}

}  // namespace

int main(int argc, char** argv) {
    if (HasDeveloperSwitch(std::span<const char* const>(argv, static_cast<std::size_t>(argc))))
        return kExitDeveloperSwitch;

    hmi::platform::RaiseDescriptorLimit();
    hmi::platform::KeepFreedMemoryForReuse();
    UseLargePagesForGuiBuffers();
    WorkbenchShell shell;
    shell.options = ParseCommandLine(argc, argv);
    // Asked for the usage, the program only answers: no folder, log, lock or window.
    if (shell.options.help) {
        std::fputs(RididodUsage(hmi::platform::ProgramFolder(), hmi::platform::UserLocalDataFolder()).c_str(), stdout);
        return kExitNormal;
    }
    for (const std::string& argument : shell.options.ignored)
        std::fputs(IgnoredArgumentLine("Rididod", argument).c_str(), stderr);
    for (const std::string& argument : shell.options.missing_value)
        std::fputs(MissingValueLine("Rididod", argument).c_str(), stderr);
    if (shell.options.validate) return ValidateProjectExitCode(shell.options, CheckProject);

    // Watched from the start: a service stop while the window opens or a project loads still
    // ends the process in order, taken by the frame loop's first turn.
    hmi::platform::WatchTerminationRequests();
    shell.mode.editor = shell.options.editor;
    shell.mode.locked = shell.options.locked;
    HandoverInbox inbox(shell.options.locked, [] {
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Host",
                                    "locked runtime ignored external project-switch request");
    });

    shell.exe_folder = hmi::platform::ProgramFolder();
    shell.data_folder = ResolveDataRoot(shell.exe_folder);
    CreateDataFolders(shell.data_folder, shell.mode.notice);
    shell.settings_file = SettingsFilePath(shell.data_folder);
    shell.runtime_settings_file = RuntimeSettingsFilePath(shell.data_folder);

    HmiLogger& logger = HmiLogger::Instance();
    try {
        logger.Start(shell.data_folder);
    } catch (const std::exception& error) {
        AddNoticeLine(shell.mode.notice, std::string("日志无法写入文件：") + error.what());
    }
    logger.Write(HmiLogLevel::Info, "HMI",
                 std::string("standalone version=") + kProgramVersion +
                     (IsSameFile(shell.data_folder, shell.exe_folder) ? " state=portable" : " state=user-local"));
    for (const std::string& line : IgnoredSettingsFiles(shell.data_folder))
        logger.Write(HmiLogLevel::Warn, "HMI", line);

    InstanceClaim claim = ClaimUserInstance(shell.options);
    LogInstanceDetail(claim);
    if (claim.IsSecondInstance()) {
        const SecondStartReport report = ReportSecondStart(claim);
        if (!report.text.empty()) TellSecondStartOutcome(shell.data_folder, report.text);
        if (!report.taken_by.empty()) std::fprintf(stderr, "Rididod: %s\n", report.taken_by.c_str());
        logger.Flush();
        return report.exit_code;
    }

    TellUnsavedCopies(shell, shell.mode.notice);
    int exit_code = kExitNormal;
    {
        Workbench workbench(shell, inbox, claim.listener);
        if (workbench.Open()) {
            workbench.Run();
        } else {
            // No window to show it in: what went wrong goes to the standard error.
            std::fprintf(stderr, "Rididod: %s\n", workbench.OpenError().c_str());
            if (!shell.mode.notice.empty()) std::fprintf(stderr, "Rididod: %s\n", shell.mode.notice.c_str());
            exit_code = kExitNoGraphicsDevice;
        }
    }
    claim.Release();
    // The window is gone; a node browse still running was cancelled with it and ends after the
    // server's current answer, which is never worth more than a short wait.
    OpcBrowseTask::WaitForAll(std::chrono::seconds(2));
    // A window whose display went away closed in order, but not because anyone asked it to.
    if (exit_code == kExitNormal && hmi::platform::DisplayConnectionLost())
        logger.Write(HmiLogLevel::Warn, "HMI", "standalone exit after the display connection was lost");
    else if (exit_code == kExitNormal)
        logger.Write(HmiLogLevel::Info, "HMI", "standalone normal exit");
    logger.Flush();
    return exit_code;
}
