/*
 * Turns the command line into one launch: a usage request is answered at once, arguments that
 * could not be used are reported, and then the folders, the display state and a probe for a
 * running runtime are gathered for RunLauncher. Its result becomes the exit code. The data folder
 * is resolved before the dialogs exist because the window dialogs are built on it.
 */
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launch_options.h"
#include "launcher/launch_usage.h"
#include "launcher/launcher_flow.h"
#include "launcher/window_dialogs.h"
#include "model/settings/data_root.h"
#include "platform/program_folder.h"
#include "platform/runtime_folder.h"
#include "platform/user_data_folder.h"
#include "shell/entry/usage_text.h"

namespace {

// Whether a window can be opened at all: the runtime needs one, and so do the dialogs.
bool DisplayCanBeOpened() {
    // An unset or empty DISPLAY answers no before GLFW is touched. Otherwise a trial glfwInit is
    // the test, undone at once so that no GLFW state outlives the question.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    if (glfwInit() != GLFW_TRUE) return false;
    glfwTerminate();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    LaunchOptions given;
    ApplyLaunchArguments(arguments, given);
    // Asked for the usage, the launcher only answers: no folder, setting, snapshot or process.
    if (given.help) {
        std::fputs(RididodRunUsage(hmi::platform::ProgramFolder(), hmi::platform::UserLocalDataFolder()).c_str(),
                   stdout);
        return kLaunchStarted;
    }
    // Neither list stops the launch: each entry gets its message on standard error and the run
    // goes on.
    for (const std::string& argument : given.ignored)
        std::fputs(IgnoredArgumentLine("RididodRun", argument).c_str(), stderr);
    for (const std::string& argument : given.missing_value)
        std::fputs(MissingValueLine("RididodRun", argument).c_str(), stderr);

    LauncherEnvironment environment;
    environment.program_folder = hmi::platform::ProgramFolder();
    environment.data_folder = ResolveDataRoot(environment.program_folder,
                                              given.verify_snapshot ? DataRootUse::kLookOnly : DataRootUse::kHold);
    environment.display_available = DisplayCanBeOpened();
    const auto runtime_folder = hmi::platform::EnsureUserRuntimeFolder();
    const RuntimePresence presence(runtime_folder.folder);
    // Both branches below fill this, so the dereference in the RunLauncher call never meets null.
    std::unique_ptr<LauncherDialogs> dialogs;
    if (environment.display_available)
        dialogs = std::make_unique<WindowDialogs>(environment.data_folder);
    else
        dialogs = std::make_unique<StandardErrorDialogs>();
    return RunLauncher(environment, arguments, *dialogs, presence);
}
