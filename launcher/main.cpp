#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_flow.h"
#include "launcher/window_dialogs.h"
#include "model/settings/data_root.h"
#include "platform/program_folder.h"
#include "platform/runtime_folder.h"

int main(int argc, char** argv) {
    LauncherEnvironment environment;
    environment.program_folder = hmi::platform::ProgramFolder();
    environment.data_folder = ResolveDataRoot(environment.program_folder);
    const auto runtime_folder = hmi::platform::EnsureUserRuntimeFolder();
    const RuntimePresence presence(runtime_folder.folder);
    const char* display = std::getenv("DISPLAY");
    std::unique_ptr<LauncherDialogs> dialogs;
    if (display != nullptr && *display != '\0')
        dialogs = std::make_unique<WindowDialogs>(environment.program_folder);
    else
        dialogs = std::make_unique<StandardErrorDialogs>();
    return RunLauncher(environment, std::vector<std::string>(argv + 1, argv + argc), *dialogs, presence);
}
