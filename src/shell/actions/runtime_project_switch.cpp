/*
 * Hands a running process over to the launcher in a fixed order: the tests that can refuse, the
 * stop, the launcher's start, the close request. A refusal before the stop leaves the run as it
 * was. A launcher that fails to start leaves the run stopped, with a notice and no close request.
 */
#include "shell/actions/runtime_project_switch.h"

#include <system_error>

#include "model/logging/hmi_logger.h"

namespace {

bool IsExistingRegularFile(const std::filesystem::path& path) {
    // Any failure to read the status counts as missing: the switch must not stop a run it
    // cannot hand over.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && !error;
}

}  // namespace

void SwitchRuntimeProjectAction(HmiProjectModel& model, hmi::RuntimeState& runtime, hmi::RuntimeHost& host,
                                RuntimeProjectSwitchContext& context, const RunVisionLink& vision,
                                const std::function<bool()>& confirm, const LauncherStarter& start_launcher) {
    // The lock is tested first, so the question is not asked outside a locked runtime.
    if (!context.locked || !confirm()) return;

    const std::filesystem::path launcher = context.program_folder / kRuntimeLauncherName;
    if (!IsExistingRegularFile(launcher)) {
        context.notice =
            std::string("运行器 ") + kRuntimeLauncherName + " 缺失，无法安全切换组态文件。请使用完整运行包。";
        return;
    }

    StopRuntimeAction(model, runtime, host, context.running, true, vision);

    if (!start_launcher(launcher, {"--configure", "--wait-for-runtime"}, context.program_folder)) {
        context.notice = "无法启动组态切换运行器。当前运行页保持关闭，原工程未修改。";
        return;
    }
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Runtime",
                                "operator requested runtime project switch; communication stopped");
    // Raised last, because closing without a started launcher would leave nothing to take over.
    context.close_requested = true;
}
