#include "shell/entry/project_validation.h"

#include <exception>

#include "shell/entry/exit_codes.h"

int ValidateProjectExitCode(const StartupOptions& options, const ProjectCheck& check) {
    if (options.project_path.empty()) return kExitValidateNoProject;
    ProjectCheckResult result = ProjectCheckResult::kCannotOpen;
    try {
        result = check(options.project_path);
    } catch (const std::exception&) {
        return kExitProjectCannotOpen;
    }
    switch (result) {
    case ProjectCheckResult::kPassed: return kExitNormal;
    case ProjectCheckResult::kBlockingIssues: return kExitProjectHasErrors;
    case ProjectCheckResult::kCannotOpen: break;
    }
    return kExitProjectCannotOpen;
}
