/*
 * Turns the result of a project check passed in by the caller into a process exit code, and writes
 * to standard error itself when no path was given or the check threw.
 */
#include "shell/entry/project_validation.h"

#include <cstdio>
#include <exception>

#include "shell/entry/exit_codes.h"

int ValidateProjectExitCode(const StartupOptions& options, const ProjectCheck& check) {
    if (options.project_path.empty()) {
        std::fputs("Rididod: --validate-project 需要用 --project <工程文件> 指定要检查的工程。\n", stderr);
        return kExitValidateNoProject;
    }
    ProjectCheckResult result = ProjectCheckResult::kCannotOpen;
    try {
        result = check(options.project_path);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Rididod: 工程检查未能完成，视为无法打开：%s\n", error.what());
        return kExitProjectCannotOpen;
    }
    switch (result) {
    case ProjectCheckResult::kPassed: return kExitNormal;
    case ProjectCheckResult::kBlockingIssues: return kExitProjectHasErrors;
    case ProjectCheckResult::kCannotOpen: break;
    }
    // Also catches a value outside the enum, so an unknown result never reads as a pass.
    return kExitProjectCannotOpen;
}
