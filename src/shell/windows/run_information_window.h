#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "checks/check_issues.h"
#include "shell/actions/runtime_serial_override.h"

class HmiProjectModel;

namespace hmi {
struct VisionState;
}  // namespace hmi

// The locked runtime's window "当前运行工程": what runs, the port in use and which devices keep
// their PLC writes locked. The frame loop draws it every frame of a locked runtime (with the port
// dialog); it shows while `open` is set and runs the project check in every frame it is shown.

struct RunInformationContext {
    const HmiProjectModel& model;
    const hmi::VisionState& vision;  // the project check reads its latest key tables
    bool& open;
    bool& port_dialog_open;
    const std::string& project_name;  // --project-name, UTF-8
    const std::filesystem::path& project_path;
    bool running;
    bool auto_start_option;  // the process was started with --auto-start
    const RuntimeSerialOverride& serial;
};

// The button "切换组态文件" was pressed: the window has closed, and the frame loop runs the
// project switch through the launcher.
enum class RunInformationRequest { none, switch_project };

// The name shown for the running project: the --project-name text, else the project file's name
// with extension, else "未命名".
std::string RuntimeDisplayName(const std::string& project_name, const std::filesystem::path& project_path);

// One entry per warning of the project check that says a device's acceptance record is missing:
// its scope, "：" and its message.
std::vector<std::string> PlcWriteGateEntries(const std::vector<HmiCheckIssue>& issues);

RunInformationRequest DrawRunInformationWindow(const RunInformationContext& context);
