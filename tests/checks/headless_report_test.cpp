// What the headless project check prints: what stops production (errors, and a picture named by
// its absolute path, which only warns at the desk) apart from warnings, and the warning that
// production writes stay locked before any other warning, wherever the checker found it.
#include <gtest/gtest.h>

#include <algorithm>

#include "checks/checked_project.h"
#include "checks/headless_report.h"

namespace {

TEST(HeadlessCheckReport, WarningsArePrintedApartWithTheWriteGateFirst) {
    CheckedProject project;
    project.tags[1].writable = true;  // a device tag the project writes: its writes stay locked
    std::vector<HmiPrecheckIssue> issues;
    AddPrecheckIssue(issues, 1, 0, "资源", "资源使用绝对路径；请保存工程以打包为可迁移的相对资源");
    AddPrecheckIssue(issues, 1, 0, "页面", "工程没有运行控件");
    AddPrecheckIssue(issues, 0, 0, "页面", "启动页面不存在");
    const std::vector<HmiPrecheckIssue> found =
        PrecheckProjectModel(project, {project.results, project.parameters, project.vision_received});
    issues.insert(issues.end(), found.begin(), found.end());
    ASSERT_TRUE(std::any_of(issues.begin(), issues.end(), LocksProductionWrites));

    const HeadlessCheckLines lines = HeadlessCheckReport(issues, FindingPlaces(project));
    EXPECT_EQ(lines.errors, (std::vector<std::string>{"资源 - 资源使用绝对路径；请保存工程以打包为可迁移的相对资源",
                                                      "页面 - 启动页面不存在"}));
    ASSERT_EQ(lines.warnings.size(), 2u);
    EXPECT_NE(lines.warnings[0].find("PLC写入将保持锁定"), std::string::npos) << lines.warnings[0];
    EXPECT_EQ(lines.warnings[0].rfind("警告：设备 #1", 0), 0u) << lines.warnings[0];
    EXPECT_EQ(lines.warnings[1], "警告：页面 - 工程没有运行控件");
}

}  // namespace
