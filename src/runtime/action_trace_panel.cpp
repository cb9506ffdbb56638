/*
 * Draws the action window: the session trace with its buttons and, when switched on, a section
 * over the stored audit. The trace is read and exported directly, whereas history work is
 * asynchronous. A button sets a request flag or starts an export, the store hands back a future,
 * and a later frame moves its result into the panel state from which the rows are drawn. Futures
 * are started and collected without waiting, and collected only while the history section is being
 * drawn. The two parts keep separate filters and messages.
 */
#include "runtime/action_trace_panel.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <string>

#include <imgui.h>

#include "history/action_history_store.h"
#include "history/history_store_stats.h"
#include "history/report_file.h"
#include "runtime/future_ready.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "window/string_input.h"
#include "window/wrapped_text.h"

namespace hmi {
namespace {

// Combo stores the index of the chosen item, so this order must match the filter numbers of
// TraceLevelMatches.
constexpr const char* kLevelItems[] = {"全部", "信息", "警告", "错误"};

ImVec4 LevelColor(int level) {
    if (level == 2) return ImVec4(1.0f, 0.32f, 0.28f, 1.0f);
    if (level == 1) return ImVec4(1.0f, 0.72f, 0.25f, 1.0f);
    return ImVec4(0.68f, 0.83f, 0.96f, 1.0f);
}

// Exports the whole session trace whatever level filter is set. A report that grows too big
// throws, and its text lands in the same panel message as a failed write.
void ExportTrace(RuntimeState& state, RuntimeHost& host) {
    HmiActionTracePanelState& panel = state.action_trace_panel;
    const std::filesystem::path target = host.ChooseReportFile(ReportFilterName(ReportKind::ActionTrace),
                                                               DefaultReportFileName(ReportKind::ActionTrace));
    if (target.empty()) return;
    try {
        const std::string report = ActionTraceReport(state.action_trace, FormatLocalTime());
        std::string error;
        panel.message =
            hmi::WriteNewReportFile(target, report, error) ? "动作追踪已导出；没有上传、连接设备或修改工程。" : error;
    } catch (const std::exception& error) {
        panel.message = error.what();
    }
}

// Query and export share this, so an export follows the filter fields as they stand at the click,
// even if they were edited after the last query.
hmi::ActionHistoryQuery HistoryQuery(const HmiActionTracePanelState& panel) {
    hmi::ActionHistoryQuery query;
    query.from = panel.from;
    query.to = panel.to;
    query.level = panel.history_level;
    query.text = panel.history_text;
    return query;
}

void ExportHistory(RuntimeState& state, RuntimeHost& host) {
    HmiActionTracePanelState& panel = state.action_trace_panel;
    ActionHistoryStore* store = host.ActionHistory().get();
    // One export at a time: the future stays valid until DrawHistory takes its result, and
    // replacing it earlier would lose that export's message.
    if (store == nullptr || panel.history_export.valid()) return;
    const std::filesystem::path target =
        host.ChooseReportFile("操作审计 CSV", DefaultReportFileName(ReportKind::OperationAudit));
    if (target.empty()) return;
    panel.history_export = store->Export(HistoryQuery(panel), target);
    panel.export_message = "正在后台导出历史审计…";
}

// The persistent operation audit of the saved project: filters, query, export, counters, rows.
void DrawHistory(RuntimeState& state, RuntimeHost& host) {
    HmiActionTracePanelState& panel = state.action_trace_panel;
    ActionHistoryStore* store = host.ActionHistory().get();
    ImGui::SetNextItemWidth(110.0f);
    InputString("起始日期", panel.from, StringInput{.hint = "YYYY-MM-DD"});
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110.0f);
    InputString("结束日期", panel.to, StringInput{.hint = "YYYY-MM-DD"});
    ImGui::SameLine();
    ImGui::SetNextItemWidth(105.0f);
    ImGui::Combo("历史级别", &panel.history_level, kLevelItems, IM_ARRAYSIZE(kLevelItems));
    // The text filter and its buttons take a line of their own: beside the dates they ran past
    // the window's edge and cut "来源或说明".
    ImGui::SetNextItemWidth(180.0f);
    InputString("来源或说明", panel.history_text, {.max_bytes = kMaxUnsavedTextBytes, .hint = "筛选文字"});
    ImGui::SameLine();
    if (ImGui::Button("查询")) panel.history_requested = true;
    ImGui::SameLine();
    if (ImGui::Button("导出历史 CSV…")) ExportHistory(state, host);

    // One query at a time. A request made while one is running, or while there is no store, stays
    // set and is sent on a later frame with the filters as they are then.
    if (store != nullptr && panel.history_requested && !panel.query.valid()) {
        panel.query = store->Query(HistoryQuery(panel));
        panel.history_requested = false;
    }
    // Taking the result leaves the future invalid, which lets the next query start. Until then the
    // previous page stays on display.
    if (FutureReady(panel.query)) panel.page = panel.query.get();
    if (FutureReady(panel.history_export)) panel.export_message = panel.history_export.get();

    ImGui::Separator();
    ImGui::TextUnformatted("持久操作审计");
    const hmi::HistoryStoreStats stats = store != nullptr ? store->Stats() : hmi::HistoryStoreStats{};
    ImGui::Text("已存 %llu · 排队 %llu · 未存 %llu", static_cast<unsigned long long>(stats.saved),
                static_cast<unsigned long long>(stats.pending), static_cast<unsigned long long>(stats.not_saved));
    ImGui::SameLine();
    if (ImGui::Button("刷新历史")) panel.history_requested = true;
    if (!stats.last_error.empty()) ImGui::TextColored(ImVec4(1.0f, 0.62f, 0.25f, 1.0f), "%s", stats.last_error.c_str());
    if (!panel.page.error.empty()) ImGui::TextColored(ImVec4(1.0f, 0.35f, 0.3f, 1.0f), "%s", panel.page.error.c_str());
    if (!panel.export_message.empty()) WrappedText(panel.export_message);
    ImGui::Text("匹配 %llu 条；当前最多显示 200 条最新记录。", static_cast<unsigned long long>(panel.page.total));
    // Held back while a query is running, so the hint does not appear before the answer is known.
    if (panel.page.rows.empty() && !panel.query.valid())
        ImGui::TextDisabled("当前工程尚无已落盘操作记录；未保存工程只保留会话显示。");
    for (const hmi::ActionHistoryRow& row : panel.page.rows) {
        // Stored texts are passed as arguments to "%s", since a percent sign in them would
        // otherwise be read as a format.
        ImGui::TextColored(LevelColor(row.event.level), "%s", row.event.time.c_str());
        ImGui::SameLine();
        ImGui::TextDisabled("%s", row.event.source.c_str());
        ImGui::SameLine();
        WrappedText(row.event.message);
    }
}

}  // namespace

void DrawActionTrace(RuntimeState& state, RuntimeHost& host) {
    if (!state.show_action_trace) return;
    HmiActionTracePanelState& panel = state.action_trace_panel;
    ImGui::SetNextWindowSize(ImVec2(820.0f, 420.0f), ImGuiCond_FirstUseEver);
    // Begin returns false when the window is collapsed or fully clipped, and ImGui still requires
    // the matching End.
    if (!ImGui::Begin("动作追踪", &state.show_action_trace)) {
        ImGui::End();
        return;
    }
    ImGui::TextDisabled("本机处理记录；“已接收”不等于PLC物理动作完成。保存后的工程会异步保留最近 20000 条操作审计。");
    ImGui::SetNextItemWidth(120.0f);
    ImGui::Combo("级别", &panel.level_filter, kLevelItems, IM_ARRAYSIZE(kLevelItems));
    ImGui::SameLine();
    if (ImGui::Button("清除显示")) {
        // Empties the session trace itself, so a later copy or export lacks these entries too; the
        // stored audit is not touched.
        state.action_trace.clear();
        panel.message.clear();
    }
    ImGui::SameLine();
    if (ImGui::Button(panel.history_visible ? "隐藏历史" : "查看历史")) {
        panel.history_visible = !panel.history_visible;
        // Set on hiding as well as on showing; the request waits until the section is drawn, so
        // reopening it queries afresh.
        panel.history_requested = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("复制显示"))
        ImGui::SetClipboardText(hmi::ActionTraceClipboard(state.action_trace, panel.level_filter).c_str());
    ImGui::SameLine();
    if (ImGui::Button("导出 CSV…")) ExportTrace(state, host);
    if (!panel.message.empty()) WrappedText(panel.message);
    if (panel.history_visible) DrawHistory(state, host);
    // The rows scroll in a child window of their own while the buttons above stay in place.
    // EndChild is due whatever BeginChild returns.
    ImGui::BeginChild("action_trace_entries");
    for (auto it = state.action_trace.rbegin(); it != state.action_trace.rend(); ++it) {
        if (!hmi::TraceLevelMatches(it->level, panel.level_filter)) continue;
        ImGui::TextColored(LevelColor(it->level), "%s", it->time.c_str());
        ImGui::SameLine();
        ImGui::TextDisabled("%s", it->source.c_str());
        ImGui::SameLine();
        WrappedText(it->text);
    }
    ImGui::EndChild();
    ImGui::End();
}

}  // namespace hmi
