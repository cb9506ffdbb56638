/*
 * Checks where a recorded action ends up: in the session trace, and in the project's database once
 * a history is bound. It also checks what TickAccess does when the access state changes. Record
 * and TickAccess act on the state and host of one RuntimeFixture, and each test gets a temporary
 * folder of its own for database files.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "history/action_history_store.h"
#include "runtime/access_tick.h"
#include "runtime/action_recording.h"
#include "runtime/history_binding.h"
#include "runtime/runtime_test_host.h"
#include "support/login_required_config.h"

namespace fs = std::filesystem;

namespace {

class ActionRecording : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rididod-trace-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so `pattern` must be writable and holds the real
        // path only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // The runtime goes first, because its host holds the action history whose database lies in
        // this folder.
        runtime.reset();
        fs::remove_all(folder);
    }
    void Record(std::string source, std::string text, int level) {
        hmi::RecordAction(state(), runtime->host, std::move(source), std::move(text), level);
    }
    void TickAccess() { hmi::TickAccess(state(), runtime->host); }
    hmi::RuntimeState& state() { return runtime->state; }

    fs::path folder;
    std::unique_ptr<RuntimeFixture> runtime = std::make_unique<RuntimeFixture>();
};

TEST_F(ActionRecording, EntriesReachTheProjectsAuditDatabase) {
    hmi::BindActionHistory(state(), runtime->host, folder / "line1.hmi");
    Record("控件 #4", "写入已排队", 1);
    ASSERT_EQ(state().action_trace.size(), 1u);
    hmi::ActionHistoryQuery query;
    auto page = runtime->host.action_history->Query(query);
    // The query answers through a future. The bounded wait turns a stuck query into a failure,
    // where get() alone would block.
    ASSERT_EQ(page.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const hmi::ActionHistoryPage rows = page.get();
    ASSERT_EQ(rows.rows.size(), 1u) << rows.error;
    EXPECT_EQ(rows.rows[0].event.source, "控件 #4");
    EXPECT_EQ(rows.rows[0].event.message, "写入已排队");
    EXPECT_EQ(rows.rows[0].event.level, 1);
    EXPECT_TRUE(fs::exists(folder / "action_history" / "line1.hmi.sqlite"));
}

TEST_F(ActionRecording, OfflinePreviewKeepsTheSessionTraceOnly) {
    state().offline_preview = true;
    Record("控件 #4", "离线模拟", 0);
    EXPECT_EQ(state().action_trace.size(), 1u);
    EXPECT_EQ(runtime->host.action_history, nullptr);
}

TEST_F(ActionRecording, AccessChangesAreLoggedTracedAndClearNewPasswords) {
    state().access_page.new_password = "password1234";
    state().access_page.repeat_password = "password1234";
    // Applying a configuration sets the logout status although nobody was logged in, which is why
    // the log line ends in an empty user.
    state().access_session.ApplyConfig(LoginRequiredConfig());
    TickAccess();
    const std::string logout = "已退出登录，现有自动运行不因退出而停止";
    EXPECT_TRUE(EndsWith(LastLogLine(), "[INFO] [HMI-Access] " + logout + " user="));
    ASSERT_FALSE(state().action_trace.empty());
    EXPECT_EQ(state().action_trace.back().source, "用户与权限");
    EXPECT_EQ(state().action_trace.back().text, logout);
    EXPECT_EQ(state().access_page.new_password, "");
    EXPECT_EQ(state().access_page.repeat_password, "");
    const std::size_t entries = state().action_trace.size();
    TickAccess();
    EXPECT_EQ(state().action_trace.size(), entries) << "an unchanged status is not recorded again";

    state().access_session.user = "admin";
    Record(std::string(300, 's'), "x", 0);
    // The suffix takes 19 bytes, as each of its three Chinese characters has three and the dot
    // two, so 256 - 19 = 237 bytes of the source remain.
    EXPECT_EQ(state().action_trace.back().source, std::string(237, 's') + " · 操作者 admin");
}

TEST_F(ActionRecording, LosingTheOperatorRoleStopsARecipeTransfer) {
    state().recipe_transfer.state = HmiRecipeTransfer::kAwaitingAcknowledgement;
    // Without a required login everyone has the operator role, so the first tick leaves the
    // transfer alone. Once login is required and nobody is logged in, the next tick stops it.
    TickAccess();
    EXPECT_EQ(state().recipe_transfer.state, HmiRecipeTransfer::kAwaitingAcknowledgement);
    state().access_session.ApplyConfig(LoginRequiredConfig());
    TickAccess();
    EXPECT_EQ(state().recipe_transfer.state, HmiRecipeTransfer::kStopped);
}

}  // namespace
