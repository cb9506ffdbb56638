#include "shell/entry/project_validation.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/entry/exit_codes.h"

namespace {

StartupOptions Parse(std::initializer_list<const char*> arguments) {
    std::vector<const char*> argv{"Rididod"};
    argv.insert(argv.end(), arguments);
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(ProjectValidation, NoProjectPathGives65WithoutCheckingAnything) {
    int calls = 0;
    const ProjectCheck check = [&](const std::filesystem::path&) {
        ++calls;
        return ProjectCheckResult::kPassed;
    };
    EXPECT_EQ(ValidateProjectExitCode(Parse({"--validate-project"}), check), kExitValidateNoProject);
    EXPECT_EQ(ValidateProjectExitCode(Parse({"--validate-project", "--project"}), check), kExitValidateNoProject);
    EXPECT_EQ(ValidateProjectExitCode(Parse({"--validate-project", "--project", ""}), check), kExitValidateNoProject);
    EXPECT_EQ(calls, 0);
}

TEST(ProjectValidation, CheckResultsMapToExitCodes) {
    const auto options = Parse({"--validate-project", "--project", "line.hmi"});
    std::filesystem::path checked;
    const auto code_for = [&](ProjectCheckResult result) {
        return ValidateProjectExitCode(options, [&](const std::filesystem::path& project) {
            checked = project;
            return result;
        });
    };
    EXPECT_EQ(code_for(ProjectCheckResult::kPassed), kExitNormal);
    EXPECT_EQ(checked, "line.hmi");
    EXPECT_EQ(code_for(ProjectCheckResult::kCannotOpen), kExitProjectCannotOpen);
    EXPECT_EQ(code_for(ProjectCheckResult::kBlockingIssues), kExitProjectHasErrors);
}

TEST(ProjectValidation, ThrowingCheckIsNeverAPass) {
    const auto options = Parse({"--validate-project", "--project", "line.hmi"});
    const auto code = ValidateProjectExitCode(
        options, [](const std::filesystem::path&) -> ProjectCheckResult { throw std::runtime_error("broken"); });
    EXPECT_EQ(code, kExitProjectCannotOpen);
}

}  // namespace
