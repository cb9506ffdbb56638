/*
 * Draws the alarm history window and connects its widgets to the page state that outlives each
 * frame. A frame first checks the store for errors, then polls for query and export results, and
 * only after that draws the store counters, the filter fields, the rules needing notice and the
 * event table. The query and paging buttons only set a refresh wish, which the next poll turns
 * into a database query. The table shows either the stored page or the session's own events,
 * through the same row function.
 */
#include "runtime/alarm_history_page.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <imgui.h>

#include "history/alarm_history_store.h"
#include "history/report_file.h"
#include "runtime/alarm_evaluation.h"
#include "runtime/alarm_frame.h"
#include "runtime/alarm_history_view.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "window/string_input.h"
#include "window/text_decoding.h"
#include "window/theme_colors.h"
#include "window/wrapped_text.h"

namespace hmi {
namespace {

// The position in this list is page.source, so the order must match kSessionSource = 0 and
// kDatabaseSource = 1.
constexpr const char* kSourceItems[] = {"本次会话", "历史数据库"};
// The position is the event filter's value: 1 to 3 stand for event kinds 0 to 2, and the last
// entry, 4, covers kinds 3 and 4 together.
constexpr const char* kEventItems[] = {"全部事件", "发生", "恢复", "确认", "数据质量"};
const ImVec4 kOrange(1.0f, 0.6f, 0.2f, 1.0f);
const ImVec4 kRed(1.0f, 0.3f, 0.3f, 1.0f);
const ImVec4 kOrangeRed(1.0f, 0.4f, 0.2f, 1.0f);

void FilterRow(HmiAlarmHistoryPageState& page) {
    ImGui::SetNextItemWidth(115.0f);
    InputString("开始日期", page.from_text);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(115.0f);
    InputString("结束日期", page.to_text);
    ImGui::SameLine();
    if (ImGui::Button("今天")) {
        // The first ten characters are the date, which with the terminator exactly fills the
        // 11-byte buffers.
        const std::string today = hmi::FormatLocalTime().substr(0, 10);
        std::snprintf(page.from_text, sizeof page.from_text, "%s", today.c_str());
        std::snprintf(page.to_text, sizeof page.to_text, "%s", today.c_str());
    }
    ImGui::SameLine();
    if (ImGui::Button("全部日期")) {
        page.from_text[0] = '\0';
        page.to_text[0] = '\0';
    }
    ImGui::SetNextItemWidth(100.0f);
    ImGui::InputInt("报警编号 (0=全部)", &page.rule_filter, 0, 0);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(180.0f);
    InputString("内容/地址", page.text_filter, {.max_bytes = kMaxUnsavedTextBytes});
    ImGui::SameLine();
    ImGui::SetNextItemWidth(160.0f);
    ImGui::Combo("筛选", &page.event_filter, kEventItems, IM_ARRAYSIZE(kEventItems));
}

}  // namespace

// Fills the five cells in the order of the columns set up in DrawAlarmHistory; it needs an open
// table and starts its own row.
void DrawAlarmHistoryRow(const AlarmEvent& event) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(event.time.c_str());
    ImGui::TableNextColumn();
    ImGui::Text("%d", event.rule);
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(hmi::AlarmEventWord(event.kind));
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(ShownForDrawing(event.address).c_str());
    ImGui::TableNextColumn();
    WrappedText(event.content);
}

void DrawAlarmHistory(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host) {
    HmiAlarmHistoryPageState& page = state.alarm_history_page;
    std::unique_ptr<AlarmHistoryStore>& alarm_history_store = host.AlarmHistory();
    // Runs before the visibility test, so a new store error can open the window in this same
    // frame.
    WatchAlarmStoreError(page, alarm_history_store.get(), state.show_alarm_history);
    if (!state.show_alarm_history) {
        // Forgetting the size here makes the next opening start at the default size again, while
        // in between the user may resize freely.
        page.sized = false;
        return;
    }
    if (!page.sized) ImGui::SetNextWindowSize(ImVec2(960.0f, 680.0f));
    page.sized = true;
    ImGui::SetNextWindowBgAlpha(1.0f);
    // Begin returns false for a collapsed window, yet End is still due; polling then waits until
    // the window is expanded.
    if (!ImGui::Begin("报警记录", &state.show_alarm_history)) {
        ImGui::End();
        return;
    }
    // Comes before anything reads page.database or the rows, so a changed database path is not
    // drawn with the former database's page.
    hmi::PollAlarmHistory(page, alarm_history_store.get());
    const bool has_database = !page.database.empty();

    WrappedText(
        "确认仅表示已知悉，不复位PLC。历史保存最近40000条，超过后自动淘汰最早记录；主库上限128MB。"
        "重启后当前状态重新采集，历史不会冒充实时报警。");
    ImGui::SetNextItemWidth(160.0f);
    ImGui::Combo("记录来源", &page.source, kSourceItems, IM_ARRAYSIZE(kSourceItems));
    ImGui::SameLine();
    if (ImGui::Button("?")) ImGui::OpenPopup("报警帮助");
    if (ImGui::BeginPopup("报警帮助")) {
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
        WrappedText(
            "先保存工程，再运行通信。报警历史在工程旁alarm_history目录，另存到其它文件名时使用独立历史库，"
            "不复制旧历史。手动刷新按当前筛选查询，每页200条；导出包含该筛选的全部历史，不限于当前页。"
            "清除显示不会删除数据库。正常关闭会排空已接受队列；断电前尚未提交的数据不能保证保存。"
            "报警源来自标签采样，短脉冲须由PLC锁存。");
        ImGui::PopTextWrapPos();
        ImGui::EndPopup();
    }

    const hmi::HistoryStoreStats stats = alarm_history_store ? alarm_history_store->Stats() : hmi::HistoryStoreStats{};
    if (has_database) {
        ImGui::Text("待写入 %zu · 本会话已保存 %llu · 未保存 %llu · 淘汰 %llu", stats.pending,
                    static_cast<unsigned long long>(stats.saved), static_cast<unsigned long long>(stats.not_saved),
                    static_cast<unsigned long long>(stats.evicted));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", page.database.string().c_str());
    } else {
        TextColoredReadable(kOrange, "未保存工程：当前报警尚无历史保存位置");
    }
    if (!stats.last_error.empty()) TextColoredReadable(kRed, "%s", stats.last_error.c_str());

    FilterRow(page);
    // Built anew each frame: the session list and the export follow the typed filter at once,
    // while the database page keeps the applied one until a query is asked for.
    const hmi::AlarmHistoryQuery typed = hmi::TypedAlarmFilter(page);
    const bool valid = typed.IsValid();
    ImGui::BeginDisabled(!valid || hmi::AlarmQueryRunning(page) || !has_database);
    if (ImGui::Button("查询 / 刷新")) hmi::ApplyTypedAlarmFilter(page);
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("清除显示")) {
        // Only the display is emptied; live states and the database stay. The query in flight is
        // let go and the refresh wish withdrawn, or the next poll would fill the table again.
        state.alarm_runtime.events.clear();
        page.page = {};
        page.query = {};
        page.refresh = false;
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(hmi::AlarmExportRunning(page) || !valid || !has_database);
    if (ImGui::Button("导出筛选历史CSV…"))
        StartAlarmExport(page, alarm_history_store.get(), host.ChooseReportFile("CSV表格", "报警记录.csv"));
    ImGui::EndDisabled();
    if (!valid) TextColoredReadable(kOrangeRed, "日期格式 YYYY-MM-DD；开始日期不得晚于结束日期，编号不能为负数");
    if (!page.export_status.empty()) WrappedText(page.export_status);

    ImGui::Separator();
    ImGui::TextUnformatted("待确认 / 当前报警 / 数据失效");
    ImGui::BeginChild("active", ImVec2(0.0f, 115.0f), true);
    for (const HmiAlarmRule& rule : model.alarms) {
        const HmiAlarmState* live = FindAlarmState(state.alarm_runtime, rule.id);
        const char* word = AlarmStatusWord(live);
        // Compares with the exact word AlarmStatusWord returns for a quiet rule; changing it there
        // alone would list every quiet rule here.
        if (std::strcmp(word, "正常") == 0) continue;
        // Each row's button has the same label, so the rule id keeps the ImGui ids apart.
        ImGui::PushID(rule.id);
        // A raise that has already recovered can still be acknowledged, since `active` is not
        // asked for.
        const bool can_acknowledge = live != nullptr && live->raise_count > 0 && !live->acknowledged &&
                                     state.access_session.HasRole(kHmiRoleOperator);
        ImGui::BeginDisabled(!can_acknowledge);
        if (ImGui::SmallButton("确认")) {
            AcknowledgeAlarm(model, state, rule.id);
            // Queries the same page again, as the cursors stay, so that the new event can show up.
            page.refresh = true;
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        const bool live_valid = live != nullptr && live->data_valid;
        TextColoredReadable(live_valid ? ImVec4(1.0f, 0.5f, 0.3f, 1.0f) : ImVec4(1.0f, 0.8f, 0.2f, 1.0f), "#%d %s · %s",
                            rule.id, rule.content.c_str(), word);
        ImGui::PopID();
    }
    ImGui::EndChild();

    const bool database_view = page.source == HmiAlarmHistoryPageState::kDatabaseSource;
    if (database_view) {
        const bool running = hmi::AlarmQueryRunning(page);
        ImGui::BeginDisabled(running || page.refresh || page.cursors.size() < 2);
        if (ImGui::Button("上一页")) hmi::PreviousAlarmPage(page);
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::BeginDisabled(running || page.refresh || !page.page.has_more || page.page.rows.empty());
        if (ImGui::Button("下一页")) hmi::NextAlarmPage(page);
        ImGui::EndDisabled();
        ImGui::SameLine();
        // One cursor is kept per page walked, so their count is the page number.
        ImGui::Text("第 %zu 页 · 本页 %zu 条 · 库内共 %llu 条%s", page.cursors.size(), page.page.rows.size(),
                    static_cast<unsigned long long>(page.page.total), running ? " · 查询中" : "");
        if (!page.page.error.empty()) TextColoredReadable(kRed, "%s", page.page.error.c_str());
    }

    constexpr ImGuiTableFlags kTableFlags =
        ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("history", 5, kTableFlags)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("时间", ImGuiTableColumnFlags_WidthFixed, 160.0f);
        ImGui::TableSetupColumn("编号", ImGuiTableColumnFlags_WidthFixed, 45.0f);
        ImGui::TableSetupColumn("事件", ImGuiTableColumnFlags_WidthFixed, 75.0f);
        ImGui::TableSetupColumn("地址", ImGuiTableColumnFlags_WidthFixed, 90.0f);
        ImGui::TableSetupColumn("内容", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        if (database_view) {
            for (const hmi::AlarmHistoryRow& row : page.page.rows) DrawAlarmHistoryRow(row.event);
        } else {
            // The pointers lead into the session's event deque and are used up within this loop,
            // before anything can change it.
            for (const hmi::AlarmEvent* event : hmi::FilterSessionEvents(state.alarm_runtime.events, typed))
                DrawAlarmHistoryRow(*event);
        }
        ImGui::EndTable();
    }
    ImGui::End();
}

}  // namespace hmi
