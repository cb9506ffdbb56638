#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher_dialogs.h"
#include "launcher/runtime_presence.h"

// Exit codes of RididodRun.
inline constexpr int kLaunchStarted = 0;
inline constexpr int kLaunchBadProject = 2;
inline constexpr int kLaunchProgramMissing = 3;
inline constexpr int kLaunchStartFailed = 4;
inline constexpr int kLaunchRuntimePresent = 5;
inline constexpr int kLaunchSourcePrecheckFailed = 6;
inline constexpr int kLaunchSnapshotFailed = 7;
inline constexpr int kLaunchSnapshotPrecheckFailed = 8;

struct LauncherEnvironment {
    std::filesystem::path program_folder;  // holds "Rididod"
    std::filesystem::path data_folder;     // holds "config/hmi_runtime.ini" and the snapshots
    bool display_available = true;         // the runtime can open its window
    std::chrono::milliseconds runtime_wait_step{80};
    std::chrono::milliseconds runtime_wait_limit{10000};
};

std::filesystem::path LauncherSettingsFile(const std::filesystem::path& data_folder);

// The whole launcher: decides the project, pre-checks it and its snapshot with Rididod, and starts
// the locked runtime on the snapshot without waiting for it. Returns the exit code.
int RunLauncher(const LauncherEnvironment& environment, const std::vector<std::string>& arguments,
                LauncherDialogs& dialogs, const RuntimePresence& presence);
