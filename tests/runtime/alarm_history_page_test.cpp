/*
 * Drives the alarm history window through ImGui frames and checks its paging, export, reset, error
 * display and colours. Events pushed into the runtime's alarm state go to the store that was bound
 * to a project path, and come back as rows of the page while frames are drawn. A test therefore
 * pushes, then keeps drawing until the store's saved count or the page state shows that the work
 * is done, and only then checks. The status words and the warning colours are tested without a
 * bound database.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "history/alarm_history_store.h"
#include "runtime/alarm_history_page.h"
#include "runtime/alarm_history_view.h"
#include "runtime/history_binding.h"
#include "runtime/runtime_callbacks.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"
#include "runtime/runtime_test_support.h"
#include "support/gui_context_test.h"
#include "support/headless_gui_test.h"
#include "support/temp_folder.h"
#include "window/theme_colors.h"
#include "window/theme_style.h"

namespace {

// The page drawn frame by frame in a headless GUI context over a real alarm database.
class AlarmHistoryPage : public HeadlessGuiTest {
protected:
    // The history is bound before a test pushes its first event, because the callback hands each
    // event to the store that host_ holds by then.
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        hmi::BindAlarmHistory(state_, host_, folder_.path() / "line.rdhmi");
        state_.show_alarm_history = true;
    }

    void Frame() {
        ImGui::NewFrame();
        hmi::DrawAlarmHistory(model_, state_, host_);
        ImGui::Render();
    }
    // Draws first and checks afterwards, so even a condition that already holds costs one frame.
    // The short sleep leaves time for the store's work between frames, and after ten seconds the
    // result is false, so a stuck query fails the test and does not hang it.
    bool FramesUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            Frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Pushes events the way alarm evaluation does: through the callback into the store.
    void PushEvents(int count) {
        // Rules run from 1 to 10 and kinds from 0 to 4, while the day changes every ten events.
        // For example, i = 12 gives rule 3, kind 2 and the day 2026-12-11.
        for (int i = 0; i < count; ++i) {
            const int rule = i % 10 + 1;
            state_.alarm_runtime.PushEvent(rule, i % 5, "4X" + std::to_string(rule), "报警" + std::to_string(rule),
                                           "2026-12-1" + std::to_string((i / 10) % 2) + " 08:00:00");
        }
    }
    // Both conditions are needed: a refresh that has been requested but not yet started has no
    // running query, and would otherwise pass for a finished page.
    bool PageSettled() {
        HmiAlarmHistoryPageState& page = state_.alarm_history_page;
        return !hmi::AlarmQueryRunning(page) && !page.refresh;
    }

    // The folder is declared first and so destroyed last, after the host's pointer to the store
    // whose database lies in it. The state comes last because its callback uses the model and the
    // host.
    TempFolder folder_;
    TestProjectModel model_;
    TestRuntimeHost host_;
    // Alarm events reach the store through the runtime's callback, as in the program.
    hmi::RuntimeState state_{[this](const hmi::AlarmEvent& event) { hmi::OnAlarmEvent(model_, state_, host_, event); }};
};

// Walks five pages of 200 rows forwards, then back to the first.
TEST_F(AlarmHistoryPage, PagesThroughAThousandStoredEventsAndBack) {
    PushEvents(1000);
    HmiAlarmHistoryPageState& page = state_.alarm_history_page;
    ASSERT_TRUE(FramesUntil([&] { return host_.alarm_history->Stats().saved == 1000 && PageSettled(); }));
    // The page may have run its query while events were still being saved. Applying the filter
    // again after all 1000 are stored makes the total and the first page exact.
    ASSERT_TRUE(hmi::ApplyTypedAlarmFilter(page));
    ASSERT_TRUE(FramesUntil([&] { return PageSettled(); }));
    EXPECT_EQ(page.page.total, 1000u);

    std::int64_t previous_oldest = 0;
    for (int number = 1; number <= 5; ++number) {
        ASSERT_EQ(page.cursors.size(), static_cast<std::size_t>(number));
        ASSERT_EQ(page.page.rows.size(), 200u) << "page " << number;
        if (previous_oldest != 0) {
            // Rows run from newest to oldest with consecutive ids, so a page that ends at id 801
            // must be followed by one that starts at 800. A gap or an overlap at the page border
            // breaks this equality.
            EXPECT_EQ(page.page.rows.front().id, previous_oldest - 1) << "no row skipped";
        }
        previous_oldest = page.page.rows.back().id;
        if (number < 5) {
            ASSERT_TRUE(hmi::NextAlarmPage(page));
            EXPECT_FALSE(hmi::NextAlarmPage(page)) << "one step until the page is shown";
            ASSERT_TRUE(FramesUntil([&] { return PageSettled(); }));
        }
    }
    EXPECT_FALSE(page.page.has_more);
    EXPECT_FALSE(hmi::NextAlarmPage(page)) << "the last page has no successor";
    // Page 5 is four steps from page 1. Each step back drops a cursor, so only the first page's 0
    // is left at the end.
    for (int back = 0; back < 4; ++back) {
        ASSERT_TRUE(hmi::PreviousAlarmPage(page));
        ASSERT_TRUE(FramesUntil([&] { return PageSettled(); }));
    }
    EXPECT_EQ(page.cursors, std::vector<std::int64_t>{0});
    EXPECT_EQ(page.page.rows.front().event.seq, 1000u) << "page 1 shows the newest";
    EXPECT_FALSE(hmi::PreviousAlarmPage(page));
}

TEST_F(AlarmHistoryPage, ExportsTheTypedFilterWholeToCsv) {
    PushEvents(1000);
    HmiAlarmHistoryPageState& page = state_.alarm_history_page;
    ASSERT_TRUE(FramesUntil([&] { return host_.alarm_history->Stats().saved == 1000; }));
    // The filter is typed but not applied: the export has to take the fields as they stand, not
    // the filter of the page last shown.
    page.rule_filter = 3;
    std::snprintf(page.from_text, sizeof page.from_text, "2026-12-11");
    const std::filesystem::path target = folder_.path() / "报警记录.csv";
    ASSERT_TRUE(hmi::StartAlarmExport(page, host_.alarm_history.get(), target));
    // No frame is drawn between the two calls, so the first export still counts as running when
    // the second is refused.
    EXPECT_FALSE(hmi::StartAlarmExport(page, host_.alarm_history.get(), target)) << "one export at a time";
    ASSERT_TRUE(FramesUntil([&] { return !page.export_status.empty(); }));
    // Rule 3 is every tenth event from the third; the days alternate by tens, so half fall on the 11th.
    EXPECT_EQ(page.export_status, "已导出 50 条历史事件");
    std::ifstream file(target, std::ios::binary);
    std::string line;
    int rows = 0;
    while (std::getline(file, line)) {
        // The first line is the column header and holds no date, so only later lines are checked.
        // With 50 events the file has 51 lines.
        if (rows > 0) {
            EXPECT_NE(line.find("2026-12-11"), std::string::npos) << line;
        }
        ++rows;
    }
    EXPECT_EQ(rows, 51);
}

TEST_F(AlarmHistoryPage, InvalidDateShowsNoSessionRowAndDisablesQueryAndExport) {
    PushEvents(20);
    HmiAlarmHistoryPageState& page = state_.alarm_history_page;
    Frame();
    EXPECT_EQ(hmi::FilterSessionEvents(state_.alarm_runtime.events, hmi::TypedAlarmFilter(page)).size(), 20u);
    // Twenty events hold four of each kind, so eight rows mean that this choice covers two kinds.
    // The last event, i = 19, has kind 19 % 5 = 4 and is one of them.
    page.event_filter = 4;
    const auto quality = hmi::FilterSessionEvents(state_.alarm_runtime.events, hmi::TypedAlarmFilter(page));
    ASSERT_EQ(quality.size(), 8u);
    EXPECT_EQ(quality.front()->seq, 20u) << "newest first";
    // Well formed but not a real day, since February 2024 ends on the 29th. A bad date must match
    // nothing; treating it as no limit would show and export far more than was asked for.
    std::snprintf(page.from_text, sizeof page.from_text, "2024-02-30");
    EXPECT_TRUE(hmi::FilterSessionEvents(state_.alarm_runtime.events, hmi::TypedAlarmFilter(page)).empty());
    EXPECT_FALSE(hmi::ApplyTypedAlarmFilter(page));
    EXPECT_FALSE(hmi::StartAlarmExport(page, host_.alarm_history.get(), folder_.path() / "x.csv"));
    // Nothing is asserted after this frame; it runs the drawing of the session list with the
    // invalid date still typed.
    page.source = HmiAlarmHistoryPageState::kSessionSource;
    Frame();
}

TEST_F(AlarmHistoryPage, SavingUnderANewNameResetsThePage) {
    PushEvents(3);
    HmiAlarmHistoryPageState& page = state_.alarm_history_page;
    ASSERT_TRUE(FramesUntil([&] { return host_.alarm_history->Stats().saved == 3 && PageSettled(); }));
    ASSERT_TRUE(hmi::ApplyTypedAlarmFilter(page));
    // Three rows must be on show before the rebinding, otherwise the empty page below would prove
    // nothing.
    ASSERT_TRUE(FramesUntil([&] { return PageSettled() && page.page.rows.size() == 3; }));
    hmi::BindAlarmHistory(state_, host_, folder_.path() / "line-copy.rdhmi");
    ASSERT_TRUE(FramesUntil([&] { return PageSettled(); }));
    EXPECT_TRUE(page.page.rows.empty()) << "the new name has its own, empty database";
    EXPECT_EQ(page.page.total, 0u);
}

TEST(AlarmStatusWord, EveryLiveState) {
    struct Case {
        bool valid, active, acknowledged;
        std::uint64_t raises;
        const char* word;
    };
    // Validity is decided first, then whether the alarm is active. With valid data and no active
    // alarm, the raise count separates an alarm awaiting acknowledgement (1) from one that never
    // occurred (0), though neither is acknowledged.
    const Case cases[] = {
        {true, true, true, 1, "报警中 · 已确认"},
        {true, true, false, 1, "报警中 · 未确认"},
        {true, false, false, 1, "已恢复 · 待确认"},
        {true, false, true, 1, "正常"},
        {true, false, false, 0, "正常"},
        {false, true, false, 1, "数据失效 · 保留报警"},
        {false, false, false, 0, "数据失效 · 状态未知"},
    };
    EXPECT_STREQ(hmi::AlarmStatusWord(nullptr), "等待数据");
    for (const Case& c : cases) {
        HmiAlarmState state;
        state.data_valid = c.valid;
        state.active = c.active;
        state.acknowledged = c.acknowledged;
        state.raise_count = c.raises;
        EXPECT_STREQ(hmi::AlarmStatusWord(&state), c.word);
    }
}

TEST_F(AlarmHistoryPage, NewStoreErrorOpensTheWindowAndLogsOnce) {
    state_.show_alarm_history = false;
    // Appended straight to the store, past the callback, so that the refusal of the 70000 byte
    // text is the only thing for the page to report. The window starts closed, which shows that
    // the drawing call looks for store errors even then.
    hmi::AlarmEvent oversized;
    oversized.content.assign(70000, 'x');
    host_.alarm_history->Append(oversized);
    ASSERT_TRUE(FramesUntil([&] { return state_.show_alarm_history; }));
    const std::string line = "[ERROR] [HMI-AlarmHistory] 报警记录字段无效或过长，未保存 未保存=1";
    EXPECT_EQ(CountLogLines(line), 1u);
    state_.show_alarm_history = false;
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(state_.show_alarm_history) << "the same error opens nothing again";
    EXPECT_EQ(CountLogLines(line), 1u);
}

// On the light theme the page's warning colours are raised to a readable contrast, as on the
// recipe and trend pages.
class AlarmHistoryPageColours : public GuiContextTest {};

TEST_F(AlarmHistoryPageColours, WarningsUseTheThemesReadableColour) {
    AppearanceSettings() = HmiAppearanceSettings{0, false, 0xFFF6F1EDu, 1.0f};
    ImGui::GetStyle() = BuildThemeStyle();
    RuntimeFixture runtime;
    runtime.state.show_alarm_history = true;
    HmiAlarmRule rule;
    rule.id = 1;
    rule.content = "液位过高";
    runtime.model.alarms.push_back(rule);
    runtime.state.alarm_runtime.states[1].raise_count = 1;  // raised, then its data went invalid

    ImGui::NewFrame();
    hmi::DrawAlarmHistory(runtime.model, runtime.state, runtime.host);
    ImGui::Render();
    // Each drawn glyph and shape carries its packed colour in its vertices, so collecting those
    // tells which colours the frame used without reading pixels.
    std::set<ImU32> colours;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int list = 0; list < data->CmdListsCount; ++list) {
        for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer) colours.insert(vertex.col);
    }
    const ImVec4 unsaved_orange(1.0f, 0.6f, 0.2f, 1.0f);
    const ImVec4 invalid_yellow(1.0f, 0.8f, 0.2f, 1.0f);
    const ImVec4 window = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    for (const ImVec4& raw : {unsaved_orange, invalid_yellow}) {
        // The raw colour has to miss the contrast limit on this background. If it were readable
        // already, ReadableColor could return it unchanged and the two checks below would
        // contradict each other.
        ASSERT_LT(ContrastRatio(raw, window), 4.5f);
        EXPECT_FALSE(colours.contains(ImGui::ColorConvertFloat4ToU32(raw)));
        EXPECT_TRUE(colours.contains(ImGui::ColorConvertFloat4ToU32(ReadableColor(raw))));
    }
}

}  // namespace
