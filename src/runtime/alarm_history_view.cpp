/*
 * Holds the alarm history window's logic apart from its drawing: filtering, paging, export and the
 * polling of results. The filter and paging functions only record a wish in the page state,
 * through the applied filter, the cursor stack and the refresh flag. PollAlarmHistory turns it
 * into a store query and later takes the result, so it has to keep running for pages to arrive. A
 * query or export counts as running from its start until its result is taken.
 */
#include "runtime/alarm_history_view.h"

#include <chrono>
#include <string_view>

#include "model/logging/hmi_logger.h"
#include "runtime/future_ready.h"

namespace hmi {
namespace {

bool KindPasses(int kind, int event_filter) {
    if (event_filter == 0) return true;
    if (event_filter == 4) return kind == 3 || kind == 4;
    // The list begins with the entry for everything, hence the shift by one: filter 2 passes kind
    // 1.
    return kind == event_filter - 1;
}

}  // namespace

const char* AlarmStatusWord(const HmiAlarmState* state) {
    if (state == nullptr) return "等待数据";
    // Tested first, because with unusable data `active` is only the last known state.
    if (!state->data_valid) return state->active ? "数据失效 · 保留报警" : "数据失效 · 状态未知";
    if (state->active) return state->acknowledged ? "报警中 · 已确认" : "报警中 · 未确认";
    if (state->raise_count > 0 && !state->acknowledged) return "已恢复 · 待确认";
    return "正常";
}

const HmiAlarmState* FindAlarmState(const HmiAlarmRuntime& runtime, int rule_id) {
    const auto it = runtime.states.find(rule_id);
    return it == runtime.states.end() ? nullptr : &it->second;
}

AlarmHistoryQuery TypedAlarmFilter(const HmiAlarmHistoryPageState& page) {
    AlarmHistoryQuery filter;
    filter.from = page.from_text;
    filter.to = page.to_text;
    filter.text = page.text_filter;
    filter.rule = page.rule_filter;
    filter.event = page.event_filter;
    return filter;
}

std::vector<const AlarmEvent*> FilterSessionEvents(const std::deque<AlarmEvent>& events,
                                                   const AlarmHistoryQuery& filter) {
    std::vector<const AlarmEvent*> shown;
    if (!filter.IsValid()) return shown;
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        const AlarmEvent& event = *it;
        if (!KindPasses(event.kind, filter.event)) continue;
        if (filter.rule != 0 && event.rule != filter.rule) continue;
        const std::string_view day = std::string_view(event.time).substr(0, 10);
        // Text comparison puts days written as YYYY-MM-DD in calendar order; both end days are
        // included.
        if (!filter.from.empty() && day < filter.from) continue;
        if (!filter.to.empty() && day > filter.to) continue;
        if (!filter.text.empty() && event.content.find(filter.text) == std::string::npos &&
            event.address.find(filter.text) == std::string::npos)
            continue;
        shown.push_back(&event);
    }
    return shown;
}

bool AlarmQueryRunning(const HmiAlarmHistoryPageState& page) { return page.query.valid(); }
bool AlarmExportRunning(const HmiAlarmHistoryPageState& page) { return page.export_result.valid(); }

bool ApplyTypedAlarmFilter(HmiAlarmHistoryPageState& page) {
    const AlarmHistoryQuery filter = TypedAlarmFilter(page);
    if (!filter.IsValid() || AlarmQueryRunning(page) || page.database.empty()) return false;
    // Later pages use this copy, so typing in the fields while paging cannot mix two filters.
    page.applied = filter;
    page.cursors = {0};
    page.refresh = true;
    return true;
}

bool NextAlarmPage(HmiAlarmHistoryPageState& page) {
    // A page asked for but not yet shown would make a second step repeat the same cursor.
    if (AlarmQueryRunning(page) || page.refresh || !page.page.has_more || page.page.rows.empty()) return false;
    // With cursors {0} and a last row of id 801 they become {0, 801}, and the next query carries
    // before_id 801.
    page.cursors.push_back(page.page.rows.back().id);
    page.refresh = true;
    return true;
}

bool PreviousAlarmPage(HmiAlarmHistoryPageState& page) {
    if (AlarmQueryRunning(page) || page.refresh || page.cursors.size() < 2) return false;
    page.cursors.pop_back();
    page.refresh = true;
    return true;
}

bool StartAlarmExport(HmiAlarmHistoryPageState& page, AlarmHistoryStore* store, const std::filesystem::path& target) {
    // Takes the typed filter, not the applied one, so the export may differ from the page shown.
    const AlarmHistoryQuery filter = TypedAlarmFilter(page);
    if (store == nullptr || AlarmExportRunning(page) || !filter.IsValid() || page.database.empty() || target.empty())
        return false;
    page.export_result = store->Export(filter, target);
    return true;
}

void PollAlarmHistory(HmiAlarmHistoryPageState& page, AlarmHistoryStore* store) {
    const std::filesystem::path database = store != nullptr ? store->DatabasePath() : std::filesystem::path();
    // Cursors and rows belong to one database and mean nothing in another; the applied filter is
    // kept.
    if (database != page.database) {
        page.database = database;
        page.page = {};
        page.query = {};
        page.cursors = {0};
        page.refresh = true;
    }
    if (page.source == HmiAlarmHistoryPageState::kDatabaseSource && page.refresh && !AlarmQueryRunning(page) &&
        !page.database.empty()) {
        AlarmHistoryQuery filter = page.applied;
        filter.before_id = page.cursors.back();
        page.query = store->Query(filter);
        // A refresh wished for while a query runs stays set and starts another once that result is
        // taken.
        page.refresh = false;
    }
    // get() leaves the future invalid, which is what ends the running state.
    if (FutureReady(page.query)) page.page = page.query.get();
    if (FutureReady(page.export_result)) page.export_status = page.export_result.get();
}

void WatchAlarmStoreError(HmiAlarmHistoryPageState& page, const AlarmHistoryStore* store, bool& show_window) {
    if (store == nullptr) return;
    const HistoryStoreStats stats = store->Stats();
    // Only the last text is remembered: the same error does not reopen a window the user closed, a
    // different one does.
    if (stats.last_error.empty() || stats.last_error == page.logged_error) return;
    page.logged_error = stats.last_error;
    show_window = true;
    HmiLogger::Instance().Write(HmiLogLevel::Error, "HMI-AlarmHistory",
                                stats.last_error + " 未保存=" + std::to_string(stats.not_saved));
}

}  // namespace hmi
