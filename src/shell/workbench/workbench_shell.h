#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "model/settings/workbench_settings.h"
#include "model/storage/backup_policy.h"
#include "shell/actions/locked_run_changes.h"
#include "shell/actions/runtime_serial_override.h"
#include "shell/entry/project_switch.h"
#include "shell/entry/startup_options.h"
#include "shell/workbench/notice_window.h"

// The shell state that main builds at start-up and owns for the whole process.
struct WorkbenchShell {
    StartupOptions options;
    ShellSwitchState mode;         // editor, locked, auto-start pending, running, changed, notice
    NoticeFileOffer notice_files;  // the unsaved copies the start's notice offers to open

    std::filesystem::path exe_folder;
    std::filesystem::path data_folder;
    std::filesystem::path settings_file;          // "hmi_settings.ini"
    std::filesystem::path runtime_settings_file;  // "hmi_runtime.ini"

    HmiWorkbenchSettings settings;
    HmiBackupPolicy backup;
    std::vector<std::filesystem::path> recent;

    LockedRunBaseline opened;  // what a run may change, as the project was opened
    RuntimeSerialOverride serial_override;
    bool use_project_port = true;  // the port dialog's "使用工程中的端口"
    bool port_dialog_open = false;

    bool editor_log_open = true;    // "运行日志" of the editor view
    bool runtime_log_open = false;  // "运行日志##runtime" of the runtime view
    bool devices_open = false;
    bool tags_open = false;
    bool close_requested = false;  // "退出" and the locked runtime's project switch
};
