#include "launcher/launcher_flow.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "launcher/launch_options.h"
#include "launcher/offline_precheck.h"
#include "launcher/runtime_snapshots.h"
#include "launcher/source_project_name.h"
#include "model/logging/hmi_logger.h"
#include "model/settings/settings_files.h"
#include "model/storage/project_picture_read.h"
#include "platform/held_folder.h"
#include "platform/ini_store.h"
#include "platform/monotonic_clock.h"
#include "platform/own_data_folder.h"
#include "platform/owners_file_read.h"
#include "platform/process_start.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRuntimeProgram = "Rididod";
constexpr const char* kSection = "Runtime";
constexpr std::size_t kProjectKeyChars = 32768;

constexpr const char* kAutoStartQuestion =
    "运行工程打开后是否自动启动通信和视觉流程？\n\n选择“是”可用于无人值守开机运行；选择“否”则仅打开运行画面。";
constexpr const char* kBadProject = "所选 HMI 工程不存在或格式不正确。";
constexpr const char* kOwnerKey = "ProjectOwner";
constexpr const char* kWhatToDo =
    "请把工程放在操作员能进入的团队目录中（见 README“团队目录中的工程”），或运行 RididodRun --configure "
    "重新选择工程。";
constexpr const char* kRuntimePresent =
    "已有 Varodir HMI 生产运行页正在运行。\n\n请在运行页的“运行设置 → "
    "切换组态文件”中切换工程，或先停止通信并关闭当前运行页。";
constexpr const char* kRuntimeStillPresent = "当前 HMI 运行页未在 10 秒内关闭。为保护现场通信，未切换工程。";
constexpr const char* kProgramMissing = "运行组件 Rididod 缺失。请使用完整 Varodir安装包重新安装。";
constexpr const char* kPrecheckTimedOut =
    "工程离线预检超时，未启动运行页，也未更新最近运行工程。请检查工程文件或重新保存后再试。";
constexpr const char* kPrecheckNotStarted = "无法启动工程离线预检组件。请检查完整运行包和安全软件拦截。";
constexpr const char* kPrecheckFailed =
    "工程未通过离线预检，未启动运行页，也未更新最近运行工程。请在编辑器中打开“编译工程”查看错误。";
constexpr const char* kPrecheckCannotOpen =
    "工程文件无法打开，未启动运行页，也未更新最近运行工程。编辑器同样打不开此文件：请按下面的原因修复，"
    "或改用此工程的备份版本。";
constexpr const char* kSnapshotFailed = "无法创建已验证的本地运行快照。源工程未修改。\n\n";
constexpr const char* kSnapshotPrecheckFailed = "本地运行快照未通过离线预检，未启动运行页。源工程未修改。";
constexpr const char* kStartFailed = "无法启动 HMI 运行环境。请检查安装目录权限和安全软件拦截。";
constexpr const char* kNoDisplay =
    "无法启动 HMI 运行环境：没有可用的显示器（DISPLAY 未设置或无法连接），运行页无法打开。"
    "未启动运行页，也未更新最近运行工程。";

// A path whose status cannot be read (a folder we may not enter) counts as not there.
bool IsRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool IsUsableProject(const fs::path& project) { return IsRegularFile(project) && IsHmiProjectPath(project); }

// Why `project` cannot be run, in the operator's words; empty when it can be reached.
std::string WhyUnusable(const fs::path& project) {
    if (project.empty()) return "没有指定工程。";
    struct stat info {};
    if (::stat(project.c_str(), &info) != 0) {
        if (errno == EACCES)
            return "当前系统用户 " + hmi::platform::AccountName(::geteuid()) +
                   " 无权进入工程所在的目录（Debian 的家目录默认仅其所有者可进入）。";
        return errno == ENOENT || errno == ENOTDIR ? "工程文件不存在。"
                                                   : "无法访问工程文件：" + std::string(std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) return "不是普通文件。";
    if (!IsHmiProjectPath(project)) return "不是 HMI 工程文件（.hmi 或 .hmi.json）。";
    return {};
}

// Every message also goes to standard error and to the log: an unattended start is read there.
class TellingDialogs : public LauncherDialogs {
public:
    TellingDialogs(LauncherDialogs& shown, const fs::path& data_folder) : shown_(shown), data_folder_(data_folder) {}
    ~TellingDialogs() override {
        if (logging_) HmiLogger::Instance().Stop();
    }
    TellingDialogs(const TellingDialogs&) = delete;
    TellingDialogs& operator=(const TellingDialogs&) = delete;

    void ShowMessage(const std::string& text, LauncherIcon icon) override {
        if (!logging_) {
            HmiLogger::Instance().Start(data_folder_);
            logging_ = true;
        }
        HmiLogger::Instance().Write(icon == LauncherIcon::kError ? HmiLogLevel::Error : HmiLogLevel::Warn, "RididodRun",
                                    text);
        // Standard-error dialogs already wrote it there.
        if (shown_.CanChooseProjectFile()) standard_error_.ShowMessage(text, icon);
        shown_.ShowMessage(text, icon);
    }
    bool AskAutoStart(const std::string& question) override { return shown_.AskAutoStart(question); }
    std::optional<fs::path> ChooseProjectFile() override { return shown_.ChooseProjectFile(); }
    bool CanChooseProjectFile() const override { return shown_.CanChooseProjectFile(); }

private:
    LauncherDialogs& shown_;
    fs::path data_folder_;
    StandardErrorDialogs standard_error_;
    bool logging_ = false;
};

const char* PrecheckMessage(PrecheckOutcome outcome) {
    switch (outcome) {
    case PrecheckOutcome::kTimedOut: return kPrecheckTimedOut;
    case PrecheckOutcome::kNotStarted: return kPrecheckNotStarted;
    case PrecheckOutcome::kCannotOpen: return kPrecheckCannotOpen;
    default: return kPrecheckFailed;
    }
}

// The launcher's sentence, then what the checker said, when it said anything.
std::string WithDetail(const std::string& message, const std::string& detail) {
    return detail.empty() ? message : message + "\n\n" + detail;
}

fs::path CanonicalProject(const fs::path& project) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(project, error);
    if (!error) return canonical;
    canonical = fs::absolute(project, error);
    return error ? project : canonical;
}

// True while a runtime is still there after the wait the options allow.
bool RuntimeStaysPresent(const LauncherEnvironment& environment, const RuntimePresence& presence) {
    const std::uint64_t deadline =
        hmi::platform::MonotonicMilliseconds() + static_cast<std::uint64_t>(environment.runtime_wait_limit.count());
    while (presence.IsRuntimeRunning()) {
        if (hmi::platform::MonotonicMilliseconds() >= deadline) return true;
        std::this_thread::sleep_for(environment.runtime_wait_step);
    }
    return false;
}

// Removed below the snapshots' folder held open and reached without a link, so that nothing of
// the same name elsewhere can be removed in its place.
void RemoveSnapshotFolder(const fs::path& snapshot_project) {
    const fs::path snapshot = snapshot_project.parent_path();
    const hmi::platform::HeldFolder data = hmi::platform::HeldFolder::Open(snapshot.parent_path().parent_path());
    const hmi::platform::HeldFolder root =
        data.IsOpen() ? data.OpenFolder(snapshot.parent_path().filename().string()) : hmi::platform::HeldFolder();
    const std::string name = snapshot.filename().string();
    const hmi::platform::HeldFolder folder = root.IsOpen() ? root.OpenFolder(name) : hmi::platform::HeldFolder();
    if (folder.IsOpen()) root.RemoveTree(folder, name);
}

// Locks the snapshot's in-use file for the runtime to inherit; -1 when it cannot be locked.
int LockSnapshotForRuntime(const fs::path& snapshot_project) {
    const int fd = ::open(SnapshotInUseFile(snapshot_project.parent_path()).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    // The child receives it as descriptor 3, which it must not be already.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    if (moved < 0) return -1;
    if (::flock(moved, LOCK_EX | LOCK_NB) != 0) {
        ::close(moved);
        return -1;
    }
    return moved;
}

std::vector<std::string> RuntimeArguments(const LaunchOptions& options, const fs::path& snapshot_project,
                                          const std::string& display_name, bool port_configured) {
    std::vector<std::string> arguments{"--runtime",      "--locked-runtime", "--project", snapshot_project.string(),
                                       "--project-name", display_name};
    if (options.configure_port || !port_configured) arguments.push_back("--configure-port");
    if (!options.serial_port.empty()) {
        arguments.push_back("--serial-port");
        arguments.push_back(options.serial_port);
    }
    if (options.auto_start) arguments.push_back("--auto-start");
    return arguments;
}

}  // namespace

fs::path LauncherSettingsFile(const fs::path& data_folder) { return data_folder / "config" / "hmi_runtime.ini"; }

int RunLauncher(const LauncherEnvironment& environment, const std::vector<std::string>& arguments,
                LauncherDialogs& window_dialogs, const RuntimePresence& presence) {
    const fs::path settings = LauncherSettingsFile(environment.data_folder);
    // The settings name the project production runs: read only from the user's own file in a
    // folder no other user can change. A check run leaves the folder's mode as it finds it.
    LaunchOptions given;
    ApplyLaunchArguments(arguments, given);
    if (!given.verify_snapshot) hmi::platform::HoldPrivateDataFolder(environment.data_folder, "config");
    for (const std::string& line : IgnoredSettingsFiles(environment.data_folder))
        std::fprintf(stderr, "RididodRun: %s\n", line.c_str());

    LaunchOptions options;
    options.auto_start = hmi::platform::ReadIniInt(settings, kSection, "AutoStart", 1) != 0;
    ApplyLaunchArguments(arguments, options);
    // A check run is scripted: it never waits on a window, every outcome goes to standard error.
    StandardErrorDialogs check_run_dialogs;
    TellingDialogs dialogs(options.verify_snapshot ? check_run_dialogs : window_dialogs, environment.data_folder);
    const bool remembered = options.project.empty() && !options.configure;
    if (remembered) options.project = hmi::platform::ReadIniString(settings, kSection, "Project", "", kProjectKeyChars);
    // The picker only when asked for, or the first time, when nothing is remembered: a project that
    // cannot be reached is said, never replaced by a picker an unattended start would wait on.
    if (!options.verify_snapshot && (options.configure || (remembered && options.project.empty()))) {
        const auto picked = dialogs.ChooseProjectFile();
        if (!picked) return kLaunchStarted;
        options.project = *picked;
        options.configure_port = true;
        options.auto_start = dialogs.AskAutoStart(kAutoStartQuestion);
    }
    if (!IsUsableProject(options.project)) {
        const std::string why = WhyUnusable(options.project);
        const std::string which = remembered ? "记住的运行工程：" : "工程：";
        dialogs.ShowMessage(
            why.empty() || options.project.empty()
                ? std::string(kBadProject)
                : kBadProject + ("\n" + which) + options.project.string() + "\n原因：" + why + "\n" + kWhatToDo,
            LauncherIcon::kError);
        return kLaunchBadProject;
    }
    // Production runs the project on the account of the one whose it was when it was chosen: a
    // remembered project now owned by another account is not the one chosen.
    const unsigned file_owner = hmi::platform::OwnerOfFile(options.project);
    const int remembered_owner = remembered ? hmi::platform::ReadIniInt(settings, kSection, kOwnerKey, -1) : -1;
    const unsigned project_owner = remembered_owner >= 0 ? static_cast<unsigned>(remembered_owner) : file_owner;
    if (file_owner != project_owner && file_owner != ::geteuid()) {
        dialogs.ShowMessage("记住的运行工程 " + options.project.string() + " 现属于用户 " +
                                hmi::platform::AccountName(file_owner) + "，不是选择它时的所有者 " +
                                hmi::platform::AccountName(project_owner) + "；未启动。请确认工程来源，" + kWhatToDo,
                            LauncherIcon::kError);
        return kLaunchBadProject;
    }
    // The rule also holds over the way to a link the operator named: the checks below are handed
    // the file it leads to.
    const ProjectPictureRead way = ReadProjectFileByRule(options.project, project_owner, 0);
    if (way.status == ProjectPictureStatus::kUntrusted) {
        dialogs.ShowMessage(WithDetail(kPrecheckCannotOpen, ProjectFileRefusal(way, options.project)),
                            LauncherIcon::kError);
        return kLaunchSourcePrecheckFailed;
    }
    if (!options.verify_snapshot && presence.IsRuntimeRunning()) {
        if (!options.wait_for_runtime) {
            presence.RaiseRuntime();
            dialogs.ShowMessage(kRuntimePresent, LauncherIcon::kWarning);
            return kLaunchRuntimePresent;
        }
        if (RuntimeStaysPresent(environment, presence)) {
            dialogs.ShowMessage(kRuntimeStillPresent, LauncherIcon::kWarning);
            return kLaunchRuntimePresent;
        }
    }
    const fs::path program = environment.program_folder / kRuntimeProgram;
    if (!IsRegularFile(program)) {
        dialogs.ShowMessage(kProgramMissing, LauncherIcon::kError);
        return kLaunchProgramMissing;
    }
    const fs::path source = CanonicalProject(options.project);

    std::string detail;
    const PrecheckOutcome source_check = RunOfflinePrecheck(program, source, detail);
    if (source_check != PrecheckOutcome::kPassed) {
        dialogs.ShowMessage(WithDetail(PrecheckMessage(source_check), detail), LauncherIcon::kError);
        return kLaunchSourcePrecheckFailed;
    }
    PruneRuntimeSnapshots(environment.data_folder);
    fs::path snapshot_project;
    std::string reason;
    if (!CreateRuntimeSnapshot(source, project_owner, environment.data_folder, snapshot_project, reason)) {
        dialogs.ShowMessage(kSnapshotFailed + reason, LauncherIcon::kError);
        return kLaunchSnapshotFailed;
    }
    const PrecheckOutcome snapshot_check = RunOfflinePrecheck(program, snapshot_project, detail);
    if (snapshot_check != PrecheckOutcome::kPassed) {
        RemoveSnapshotFolder(snapshot_project);
        const bool checked =
            snapshot_check == PrecheckOutcome::kFailed || snapshot_check == PrecheckOutcome::kCannotOpen;
        const std::string why = checked ? detail : PrecheckMessage(snapshot_check);
        dialogs.ShowMessage(WithDetail(kSnapshotPrecheckFailed, why), LauncherIcon::kError);
        return kLaunchSnapshotPrecheckFailed;
    }
    // A verified snapshot that no runtime will use is not kept.
    if (options.verify_snapshot) {
        RemoveSnapshotFolder(snapshot_project);
        return kLaunchStarted;
    }
    // A runtime without a window would end at once, after the launcher had said it started.
    if (!environment.display_available) {
        RemoveSnapshotFolder(snapshot_project);
        dialogs.ShowMessage(kNoDisplay, LauncherIcon::kError);
        return kLaunchStartFailed;
    }

    hmi::platform::WriteIniString(settings, kSection, "Project", source.string());
    hmi::platform::WriteIniString(settings, kSection, kOwnerKey, std::to_string(project_owner));
    hmi::platform::WriteIniString(settings, kSection, "AutoStart", options.auto_start ? "1" : "0");
    const std::string display_name = ReadSourceProjectName(source, project_owner);
    const bool port_configured = hmi::platform::ReadIniInt(settings, kSection, "PortConfigured", 0) != 0;
    const int in_use = LockSnapshotForRuntime(snapshot_project);
    const bool started = hmi::platform::StartDetachedProgramWith(
        program, RuntimeArguments(options, snapshot_project, display_name, port_configured), environment.program_folder,
        in_use);
    if (in_use >= 0) ::close(in_use);
    if (!started) {
        dialogs.ShowMessage(kStartFailed, LauncherIcon::kError);
        return kLaunchStartFailed;
    }
    return kLaunchStarted;
}
