#pragma once

#include <filesystem>
#include <functional>

#include "shell/entry/startup_options.h"

enum class ProjectCheckResult {
    kCannotOpen,      // the project could not be opened
    kBlockingIssues,  // the pre-run check found at least one error
    kPassed,          // no error (warnings allowed)
};

// Opens the project in a temporary application object, runs the pre-run check and destroys the
// object again; supplied by main, where the project model lives.
using ProjectCheck = std::function<ProjectCheckResult(const std::filesystem::path& project)>;

// The exit code of --validate-project: 65 without a project path (check not called), else 66, 67
// or 0 from the check. A check that throws counts as a project that cannot be opened, so the
// launcher never takes a crashed check for a pass.
int ValidateProjectExitCode(const StartupOptions& options, const ProjectCheck& check);
