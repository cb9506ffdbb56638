#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "shell/entry/project_switch_request.h"

// The part of the shell state that a project hand-over changes.
struct ShellSwitchState {
    bool editor = true;
    bool locked = false;
    bool auto_start_pending = false;
    bool running = false;
    bool changed = false;
    std::string notice;
};

// One more line of the notice shown at the next frame, under what it already says.
void AddNoticeLine(std::string& notice, const std::string& line);

// The steps of the frame loop that a hand-over calls on, supplied by main.
struct ProjectSwitchSteps {
    std::function<bool()> has_engineer_role;
    std::function<void()> open_login_prompt;     // the users and permissions page, as its menu item does
    std::function<bool()> confirm_save_changes;  // the unsaved-changes guard: true lets the switch go on
    std::function<void()> stop_communication;    // RuntimeHmi::SetRunning(false)
    // Opens the project; on failure leaves the old project and puts the reason into notice.
    std::function<bool(const std::filesystem::path& project, std::string& notice)> open_project;
    std::function<void(const std::filesystem::path& project)> remember_recent_project;
};

enum class ProjectSwitchOutcome {
    kLoginRequired,  // no engineer role: the login prompt opened, the request dropped
    kKeptByGuard,    // the unsaved-changes guard said no: the request dropped
    kOpenFailed,     // the project did not open: no mode flag changed, nothing armed
    kSwitched,       // the mode flags were taken over (and the project opened when it was new)
    kAlreadyOpen,    // the open project in the same mode: nothing changed, the notice says so
};

inline constexpr const char* kSwitchNeedsEngineerNotice = "切换工程需要工程师或管理员登录";
inline constexpr const char* kAlreadyOpenNotice = "该工程已在此窗口中打开：";

// Applies one hand-over in the frame loop. The open project handed over in the same mode changes
// nothing and only puts kAlreadyOpenNotice and its path into the notice. Otherwise: engineer role, unsaved-changes
// guard (only when the project would be replaced or the mode changes), communication stop, then the project when its
// path is set and differs from `current_project` (the model's file), and finally the
// sender's mode flags. A project that fails to open leaves every mode flag as it was, so a failed
// hand-over never arms an auto-start on the old project; communication stays stopped.
ProjectSwitchOutcome ApplyProjectSwitchRequest(const HmiProjectSwitchRequest& request,
                                               const std::filesystem::path& current_project, ShellSwitchState& shell,
                                               const ProjectSwitchSteps& steps);
