// The shell's actions over the application object: each hands the model, the subsystems' states
// and the runtime's view of the rest of the program to the action's own function.
#include "app/runtime_hmi.h"
#include "app/runtime_host.h"
#include "checks/check_windows_state.h"
#include "runtime/runtime_state.h"
#include "shell/actions/login_prompt.h"
#include "shell/actions/run_actions.h"
#include "shell/actions/runtime_project_switch.h"
#include "shell/actions/save_actions.h"

namespace {

ProjectWriter WriterOf(RuntimeHmi& hmi) {
    return [&hmi](const std::filesystem::path& target, std::string& error, const HmiBackupPolicy& backup) {
        return hmi.SaveProject(target, error, backup);
    };
}

}  // namespace

void OpenLoginPrompt(RuntimeHmi& hmi) { OpenLoginPrompt(*hmi.runtime_state); }

bool CheckRuntimeStart(RuntimeHmi& hmi, bool running, std::string& notice) {
    return CheckRuntimeStart(hmi, running, notice, [&hmi] { return hmi.PrecheckProject(); });
}

bool CheckRuntimeStart(RuntimeHmi& hmi, bool running, std::string& notice, const PrecheckRunner& precheck) {
    return CheckRuntimeStart(*hmi.runtime_state, *hmi.check_windows, running, notice, precheck);
}

void StartRuntimeAction(RuntimeHmi& hmi, bool& running, bool start_vision, const RunVisionLink& vision) {
    AppRuntimeHost host(hmi);
    StartRuntimeAction(hmi, *hmi.runtime_state, host, running, start_vision, vision);
}

void StopRuntimeAction(RuntimeHmi& hmi, bool& running, bool stop_vision, const RunVisionLink& vision) {
    AppRuntimeHost host(hmi);
    StopRuntimeAction(hmi, *hmi.runtime_state, host, running, stop_vision, vision);
}

void SwitchRuntimeProjectAction(RuntimeHmi& hmi, RuntimeProjectSwitchContext& context, const RunVisionLink& vision,
                                const std::function<bool()>& confirm, const LauncherStarter& start_launcher) {
    AppRuntimeHost host(hmi);
    SwitchRuntimeProjectAction(hmi, *hmi.runtime_state, host, context, vision, confirm, start_launcher);
}

bool SaveProjectAction(RuntimeHmi& hmi, ProjectSaveContext& context, bool save_as,
                       const ProjectSaveFileChooser& choose_save_file) {
    return SaveProjectAction(*hmi.runtime_state, WriterOf(hmi), context, save_as, choose_save_file);
}

bool ConfirmSaveChanges(RuntimeHmi& hmi, ProjectSaveContext& context, const std::function<UnsavedChangesAnswer()>& ask,
                        const ProjectSaveFileChooser& choose_save_file) {
    return ConfirmSaveChanges(*hmi.runtime_state, WriterOf(hmi), context, ask, choose_save_file);
}
