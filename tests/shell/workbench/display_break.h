#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/workbench/workbench_sandbox.h"

// The programs the sandbox starts from now on load the display-break library: once `marker`
// exists, their next window-size request finds the display connection broken.
inline void BreakDisplayWhenMarked(WorkbenchSandbox& sandbox, const std::filesystem::path& marker) {
    sandbox.add_environment(std::string("LD_PRELOAD=") + DISPLAY_BREAK_PRELOAD);
    sandbox.add_environment("RIDIDOD_TEST_BREAK_DISPLAY_WHEN=" + marker.string());
    // The preloaded library comes before the sanitizers' runtime.
    if (const char* options = std::getenv("ASAN_OPTIONS"))
        sandbox.add_environment(std::string("ASAN_OPTIONS=") + options + ":verify_asan_link_order=0");
}
