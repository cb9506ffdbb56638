// The real program, started without a display in a clean HOME and XDG tree: developer switches
// and the headless project check answer with their exit codes and leave no trace at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/project/project_model_test_support.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_sandbox.h"

namespace {

std::filesystem::path SaveTemplate(const WorkbenchSandbox& sandbox) {
    TestProjectModel model;
    model.CreateFromTemplate(1);
    const std::filesystem::path file = sandbox.work() / "line.hmi";
    std::string error;
    EXPECT_TRUE(SaveSessionProject(model, file, error)) << error;
    return file;
}

struct CheckCase {
    std::vector<std::string> arguments;
    int exit_code;
};

}  // namespace

TEST(ProjectCheck, DeveloperSwitchesEndWith64BeforeAnythingIsMade) {
    WorkbenchSandbox sandbox;
    const auto before = sandbox.Tree();
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--smoke"},
                                                      {"--smoke-ui=1"},
                                                      {"--new", "--ui-review-all"},
                                                      {"--verify-save"},
                                                      {"--runtime-fixture=x"},
                                                      {"--runtime-benchmark"},
                                                      {"--page-fixture"},
                                                      {"--fixture"}}) {
        EXPECT_EQ(sandbox.Run(arguments), 64) << arguments.back();
    }
    EXPECT_EQ(sandbox.Tree(), before);
    EXPECT_EQ(sandbox.output(), "");
}

TEST(ProjectCheck, ValidateAnswersWithExitCodesAndLeavesNoTrace) {
    WorkbenchSandbox sandbox;
    const std::filesystem::path saved = SaveTemplate(sandbox);
    WriteText(sandbox.work() / "malformed.hmi", "{\"version\": 3, \"devices\": [");
    WriteText(sandbox.work() / "future.hmi", "{\"version\": 9}");
    const std::vector<CheckCase> cases = {
        {{"--validate-project"}, 65},
        {{"--validate-project", "--project"}, 65},
        {{"--validate-project", "--project", ""}, 65},
        {{"--validate-project", "--project", "missing.hmi"}, 66},
        {{"--validate-project", "--project", "malformed.hmi"}, 66},
        {{"--validate-project", "--project", "future.hmi"}, 66},
        {{"--validate-project", "--project", sandbox.work().string()}, 66},
        {{"--validate-project", "--project", saved.string()}, 0},
        {{"--project", "line.hmi", "--validate-project"}, 0},
    };
    const auto before = sandbox.Tree();
    for (const CheckCase& check : cases) {
        std::string shown;
        for (const std::string& argument : check.arguments) shown += argument + " ";
        EXPECT_EQ(sandbox.Run(check.arguments), check.exit_code) << shown;
        // A project that does not open says why, for the launcher to show, and a check without a
        // project says what it needs; a passed check says nothing.
        if (check.exit_code == 66) {
            EXPECT_NE(sandbox.output(), "") << shown;
        } else {
            // a value switch left without its value is named as missing it
            const std::string ignored =
                shown.ends_with("--project ") ? "Rididod: 开关 --project 缺少它的值，已忽略\n" : "";
            const std::string needs =
                check.exit_code == 65 ? "Rididod: --validate-project 需要用 --project <工程文件> 指定要检查的工程。\n"
                                      : "";
            EXPECT_EQ(sandbox.output(), ignored + needs) << shown;
        }
    }
    // No data folder, log, lock, history or settings file appeared anywhere in the tree.
    EXPECT_EQ(sandbox.Tree(), before);
}

TEST(ProjectCheck, WithoutDisplayTheWorkbenchEndsWithCode1) {
    WorkbenchSandbox sandbox;
    EXPECT_EQ(sandbox.Run({"--new"}), 1);
    EXPECT_NE(sandbox.LogText().find("standalone version=0.4.73 state=portable"), std::string::npos);
}
