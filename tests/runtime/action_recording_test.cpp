#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/app_test_support.h"
#include "history/action_history_store.h"
#include "runtime/runtime_state.h"

namespace fs = std::filesystem;

namespace {

class ActionRecording : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rididod-trace-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        hmi.reset();
        fs::remove_all(folder);
    }

    fs::path folder;
    std::unique_ptr<RuntimeHmi> hmi = MakeHmi();
};

TEST_F(ActionRecording, EntriesReachTheProjectsAuditDatabase) {
    hmi->BindActionHistory(folder / "line1.hmi");
    hmi->RecordAction("控件 #4", "写入已排队", 1);
    ASSERT_EQ(hmi->runtime_state->action_trace.size(), 1u);
    hmi::ActionHistoryQuery query;
    auto page = hmi->action_history_store->Query(query);
    ASSERT_EQ(page.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const hmi::ActionHistoryPage rows = page.get();
    ASSERT_EQ(rows.rows.size(), 1u) << rows.error;
    EXPECT_EQ(rows.rows[0].event.source, "控件 #4");
    EXPECT_EQ(rows.rows[0].event.message, "写入已排队");
    EXPECT_EQ(rows.rows[0].event.level, 1);
    EXPECT_TRUE(fs::exists(folder / "action_history" / "line1.hmi.sqlite"));
}

TEST_F(ActionRecording, OfflinePreviewKeepsTheSessionTraceOnly) {
    hmi->runtime_state->offline_preview = true;
    hmi->RecordAction("控件 #4", "离线模拟", 0);
    EXPECT_EQ(hmi->runtime_state->action_trace.size(), 1u);
    EXPECT_EQ(hmi->action_history_store, nullptr);
}

TEST_F(ActionRecording, AccessChangesAreLoggedTracedAndClearNewPasswords) {
    hmi->runtime_state->access_page.new_password[0] = 'p';
    hmi->runtime_state->access_page.repeat_password[0] = 'p';
    hmi->runtime_state->access_session.ApplyConfig(LoginRequiredConfig());
    hmi->TickAccess();
    const std::string logout = "已退出登录，现有自动运行不因退出而停止";
    EXPECT_TRUE(EndsWith(LastLogLine(), "[INFO] [HMI-Access] " + logout + " user="));
    ASSERT_FALSE(hmi->runtime_state->action_trace.empty());
    EXPECT_EQ(hmi->runtime_state->action_trace.back().source, "用户与权限");
    EXPECT_EQ(hmi->runtime_state->action_trace.back().text, logout);
    EXPECT_EQ(hmi->runtime_state->access_page.new_password[0], '\0');
    EXPECT_EQ(hmi->runtime_state->access_page.repeat_password[0], '\0');
    const std::size_t entries = hmi->runtime_state->action_trace.size();
    hmi->TickAccess();
    EXPECT_EQ(hmi->runtime_state->action_trace.size(), entries) << "an unchanged status is not recorded again";

    hmi->runtime_state->access_session.user = "admin";
    hmi->RecordAction(std::string(300, 's'), "x", 0);
    EXPECT_EQ(hmi->runtime_state->action_trace.back().source, std::string(237, 's') + " · 操作者 admin");
}

TEST_F(ActionRecording, LosingTheOperatorRoleStopsARecipeTransfer) {
    hmi->runtime_state->recipe_transfer.state = HmiRecipeTransfer::kAwaitingAcknowledgement;
    hmi->TickAccess();
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.state, HmiRecipeTransfer::kAwaitingAcknowledgement);
    hmi->runtime_state->access_session.ApplyConfig(LoginRequiredConfig());
    hmi->TickAccess();
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.state, HmiRecipeTransfer::kStopped);
}

}  // namespace
