#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/process_start.h"
#include "shell/actions/run_actions.h"

class HmiProjectModel;

namespace hmi {
class RuntimeHost;
struct RuntimeState;
}  // namespace hmi

// The question before a locked runtime hands over to the launcher: buttons Yes and No, the
// question icon, No as the default.
inline constexpr const char* kRuntimeProjectSwitchText =
    "将先停止当前 HMI 通信并关闭运行页，然后选择另一份组态工程。\n\n新工程会进行离线预检；原工程不会被修改。是否继续？";
inline constexpr const char* kRuntimeProjectSwitchCaption = "切换组态文件";

// The launcher's file name in the program folder.
inline constexpr const char* kRuntimeLauncherName = "RididodRun";

// The shell state the switch reads and changes; owned by `main`.
struct RuntimeProjectSwitchContext {
    bool locked;  // only a locked runtime switches projects
    bool& running;
    std::string& notice;
    bool& close_requested;  // the frame loop ends the process in order
    const std::filesystem::path& program_folder;
};

// Starts the launcher with its arguments in the program folder; false when it did not start.
using LauncherStarter =
    std::function<bool(const std::filesystem::path& launcher, const std::vector<std::string>& arguments,
                       const std::filesystem::path& working_folder)>;

// Hands a locked runtime over to the launcher for a project switch: after the user's Yes
// (`confirm`) and with the launcher present, the run stops (communication and vision flows),
// the launcher starts with "--configure --wait-for-runtime" and the close request is raised.
// Does nothing outside a locked runtime.
void SwitchRuntimeProjectAction(HmiProjectModel& model, hmi::RuntimeState& runtime, hmi::RuntimeHost& host,
                                RuntimeProjectSwitchContext& context, const RunVisionLink& vision,
                                const std::function<bool()>& confirm,
                                const LauncherStarter& start_launcher = hmi::platform::StartDetachedProgram);
