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

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "model/storage/backup_policy.h"
#include "platform/ini_store.h"
#include "runtime/password_key.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
namespace fs = std::filesystem;

class UsersPageSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<VirtualDisplay>(1200, 800); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(display_->ok()) << "Xvfb did not start";
        sandbox_.set_display(display_->name());
        fs::create_directories(sandbox_.config());
        const fs::path settings = sandbox_.config() / "hmi_settings.ini";
        for (const char* section : {"EditorWindow", "RuntimeWindow"}) {
            hmi::platform::WriteIniInteger(settings, section, "X", 0);
            hmi::platform::WriteIniInteger(settings, section, "Y", 0);
            hmi::platform::WriteIniInteger(settings, section, "Width", 1000);
            hmi::platform::WriteIniInteger(settings, section, "Height", 700);
        }
    }
    void TearDown() override {
        if (running_ > 0) WaitForExit(running_, milliseconds(0));
    }

    static void Pause(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }
    static void Click(int x, int y, int settle_ms = 400) {
        display_->Click(x, y);
        Pause(settle_ms);
    }
    static void Type(const std::string& text) {
        for (const char letter : text) display_->Key(letter == ' ' ? std::string("space") : std::string(1, letter));
    }
    bool LogShows(const std::string& text) const { return sandbox_.LogText().find(text) != std::string::npos; }
    bool AwaitLog(const std::string& text) const {
        return WaitUntil([&] { return LogShows(text); }, seconds(15));
    }
    std::size_t LogCount(const std::string& text) const {
        const std::string log = sandbox_.LogText();
        std::size_t count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }

    static std::unique_ptr<VirtualDisplay> display_;
    WorkbenchSandbox sandbox_;
    pid_t running_ = -1;
};

std::unique_ptr<VirtualDisplay> UsersPageSession::display_;

}  // namespace

TEST_F(UsersPageSession, LogsInAndOutAndManagesAccounts) {
    {
        RuntimeHmi hmi(hmi::CreateDeviceSession);
        hmi.NewProject();
        HmiAccessConfig access;
        access.enabled = true;
        access.accounts.push_back(hmi::MakeAccount("admin", "adminpassword1", kHmiRoleAdministrator));
        hmi.access_session.ApplyConfig(access);
        std::string error;
        ASSERT_TRUE(hmi.SaveProject(sandbox_.work() / "guarded.hmi", error, HmiBackupPolicy{})) << error;
    }
    running_ = sandbox_.Start({"--project", "guarded.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_, 0, 0);
    ASSERT_NE(window, 0u) << sandbox_.output();
    Pause(800);

    // "工具" / "用户与权限" opens the page; the administrator logs in.
    Click(443, 14);
    Click(468, 47, 800);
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
    Click(160, 489, 600);
    Click(103, 547);
    Click(131, 524, 800);
    Click(398, 376);
    ASSERT_TRUE(AwaitLog("[HMI-Access] account_updated op1")) << sandbox_.LogText();
    const std::string logged_out = "[HMI-Access] 已退出登录，现有自动运行不因退出而停止 user=\n";
    // Once when the project was opened, once by the change: the administrator logs in again.
    EXPECT_TRUE(WaitUntil([&] { return LogCount(logged_out) == 2; }, seconds(5))) << sandbox_.LogText();

    log_in("op1", "operatorpass1");
    ASSERT_TRUE(AwaitLog("[HMI-Access] 登录成功 user=op1")) << sandbox_.LogText();
    Click(163, 250);
    EXPECT_TRUE(WaitUntil([&] { return LogCount(logged_out) == 3; }, seconds(5))) << sandbox_.LogText();
    log_in("op1", "wrongpassword");
    EXPECT_TRUE(AwaitLog("[HMI-Access] 用户名或密码错误；连续5次失败锁定60秒 user=\n")) << sandbox_.LogText();
}
