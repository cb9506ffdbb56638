#include <gtest/gtest.h>
#include <imgui.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "runtime/action_recording.h"
#include "runtime/action_trace_panel.h"
#include "runtime/history_binding.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"
#include "support/gui_context_test.h"

namespace fs = std::filesystem;

namespace {

class ActionHistorySection : public GuiContextTest {
protected:
    void SetUp() override {
        GuiContextTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "rididod-audit-page-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        runtime = std::make_unique<RuntimeFixture>();
        runtime->state.show_action_trace = true;
        hmi::BindActionHistory(runtime->state, runtime->host, folder / "line1.hmi");
    }
    void TearDown() override {
        runtime.reset();
        fs::remove_all(folder);
        GuiContextTest::TearDown();
    }

    void Frame() {
        ImGui::NewFrame();
        hmi::DrawActionTrace(runtime->state, runtime->host);
        ImGui::Render();
    }

    // Draws frames until the shown page holds `rows` rows or five seconds pass.
    bool FramesUntilRows(std::size_t rows) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            Frame();
            const HmiActionTracePanelState& panel = runtime->state.action_trace_panel;
            if (!panel.query.valid() && panel.page.rows.size() == rows) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    fs::path folder;
    // Made per test and gone before its folder: the audit store holds the database open.
    std::unique_ptr<RuntimeFixture> runtime;
};

// The section shows the saved project's audit, filtered by the trace's own level words, and a
// newly opened project is not shown with the old one's rows.
TEST_F(ActionHistorySection, ShowsTheStoredAuditFilteredByLevel) {
    hmi::RecordAction(runtime->state, runtime->host, "系统", "启动", 0);
    hmi::RecordAction(runtime->state, runtime->host, "控件 #4", "写入被拒绝", 1);
    hmi::RecordAction(runtime->state, runtime->host, "配方", "下载失败", 2);
    HmiActionTracePanelState& panel = runtime->state.action_trace_panel;
    panel.history_visible = true;
    ASSERT_TRUE(FramesUntilRows(3)) << panel.page.error;
    EXPECT_EQ(panel.page.total, 3u);

    panel.history_level = 2;  // "警告"
    panel.history_requested = true;
    ASSERT_TRUE(FramesUntilRows(1));
    EXPECT_EQ(panel.page.rows[0].event.message, "写入被拒绝");

    panel.history_text = "配方";
    panel.history_level = 3;  // "错误"
    panel.history_requested = true;
    ASSERT_TRUE(FramesUntilRows(1));
    EXPECT_EQ(panel.page.rows[0].event.source, "配方");

    panel.ForgetHistory();
    EXPECT_FALSE(panel.history_visible);
    EXPECT_TRUE(panel.page.rows.empty());
}

}  // namespace
