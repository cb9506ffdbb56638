// The users and permissions page on the real workbench, driven with the pointer and the keys on
// an Xvfb display of the test's own: a project that requires login is opened read-only, the
// administrator logs in and out, and creates an account. Positions are those of a 1000 x 700
// window at the screen's top left corner.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/project/project_model_test_support.h"
#include "platform/ini_store.h"
#include "runtime/password_key.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
namespace fs = std::filesystem;

class UsersPageSession : public WorkbenchSessionTest<1200, 800> {
protected:
    UsersPageSession() : WorkbenchSessionTest(1000, 700) {}

    std::size_t LogCount(const std::string& text) const {
        const std::string log = sandbox_.LogText();
        std::size_t count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }
};

}  // namespace

TEST_F(UsersPageSession, LogsInAndOutAndManagesAccounts) {
    {
        TestProjectModel model;
        model.NewProject();
        HmiAccessConfig access;
        access.enabled = true;
        access.accounts.push_back(hmi::MakeAccount("admin", "adminpassword1", kHmiRoleAdministrator));
        ASSERT_TRUE(access.IsValid());
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "guarded.hmi", error, access)) << error;
    }
    running_ = sandbox_.Start({"--project", "guarded.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());

    // "工具" / "用户与权限" opens the page; the administrator logs in.
    ChooseMenuItem(443, 14, 468, 47);
    ASSERT_TRUE(AwaitStillScreen());
    const auto log_in = [&](const std::string& name, const std::string& password) {
        Click(196, 180);
        display_->Key("ctrl+a");
        Type(name);
        Click(196, 215);
        Type(password);
        Click(95, 250);
    };
    log_in("admin", "adminpassword1");
    ASSERT_TRUE(AwaitLog("[HMI-Access] 登录成功 user=admin")) << sandbox_.LogText();

    // A new operator: name, the password twice, the role "操作员", "创建 / 更新用户", "确认变更".
    Click(196, 384);
    Type("op1");
    Click(196, 419);
    Type("operatorpass1");
    Click(196, 454);
    Type("operatorpass1");
    Click(160, 489);
    Click(103, 547);
    Click(131, 524);
    Click(398, 376);
    ASSERT_TRUE(AwaitLog("[HMI-Access] account_updated op1")) << sandbox_.LogText();
    const std::string logged_out = "[HMI-Access] 已退出登录，现有自动运行不因退出而停止 user=\n";
    // Once when the project was opened, once by the change: the administrator logs in again.
    EXPECT_TRUE(WaitUntil([&] { return LogCount(logged_out) == 2; }, kProgramStepLimit)) << sandbox_.LogText();

    log_in("op1", "operatorpass1");
    ASSERT_TRUE(AwaitLog("[HMI-Access] 登录成功 user=op1")) << sandbox_.LogText();
    Click(163, 250);
    EXPECT_TRUE(WaitUntil([&] { return LogCount(logged_out) == 3; }, kProgramStepLimit)) << sandbox_.LogText();
    log_in("op1", "wrongpassword");
    EXPECT_TRUE(AwaitLog("[HMI-Access] 用户名或密码错误；连续5次失败锁定60秒 user=\n")) << sandbox_.LogText();
}
