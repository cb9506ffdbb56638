/*
 * Checks how the headless project check turns its input into an exit code: a missing path is
 * refused before the check is called, each result has its own code, and an exception counts as a
 * project that cannot be opened. Command lines go through the real ParseCommandLine, and the check
 * is a lambda, so no project file is needed.
 */
#include "shell/entry/project_validation.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/entry/exit_codes.h"

namespace {

StartupOptions Parse(std::initializer_list<const char*> arguments) {
    // The parser expects the program name in argv[0]; without it the first argument would be
    // skipped.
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
    // Three ways to have no path: no --project at all, --project as the last argument, and an
    // empty value.
    for (const auto& arguments : {Parse({"--validate-project"}), Parse({"--validate-project", "--project"}),
                                  Parse({"--validate-project", "--project", ""})}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ValidateProjectExitCode(arguments, check), kExitValidateNoProject);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("--validate-project 需要用 --project <工程文件>"),
                  std::string::npos)
            << "the refusal says what is missing";
    }
    EXPECT_EQ(calls, 0);
}

TEST(ProjectValidation, CheckResultsMapToExitCodes) {
    const auto options = Parse({"--validate-project", "--project", "line.hmi"});
    std::filesystem::path checked;
    // Captures checked by reference, so the test also sees which path the check was given.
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
    testing::internal::CaptureStderr();
    const auto code = ValidateProjectExitCode(
        options, [](const std::filesystem::path&) -> ProjectCheckResult { throw std::runtime_error("broken"); });
    EXPECT_EQ(code, kExitProjectCannotOpen);
    // The whole text is compared: the exception's message has to follow the prefix, and nothing
    // else may be printed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Rididod: 工程检查未能完成，视为无法打开：broken\n");
}

}  // namespace
