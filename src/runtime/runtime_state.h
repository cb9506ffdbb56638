#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "history/trend_records.h"
#include "runtime/access_page_state.h"
#include "runtime/access_session.h"
#include "runtime/action_trace.h"
#include "runtime/action_trace_panel_state.h"
#include "runtime/alarm_history_page_state.h"
#include "runtime/alarm_runtime.h"
#include "runtime/plant_publication.h"
#include "runtime/plc_tag_index.h"
#include "runtime/recipe_transfer.h"
#include "runtime/record_index.h"
#include "runtime/tick_tag_lists.h"

namespace hmi {

// The production runtime's state: field communication's switch and follow-up, the live tag
// bookkeeping, page navigation, alarms, access, recipes, trends and the action trace.
struct RuntimeState {
    explicit RuntimeState(std::function<void(const AlarmEvent&)> on_alarm_event)
        : alarm_runtime(std::move(on_alarm_event)) {}

    // ---- Engine ----
    AccessSession access_session;
    HmiAlarmRuntime alarm_runtime;
    bool communication_on = false;
    bool offline_preview = false;
    // A locked production runtime: nothing is edited and the project is never saved, so what
    // changes here lasts only as long as the run.
    bool locked_runtime = false;
    int write_role = 1;
    std::unordered_map<int, std::uint64_t> pending_writes;
    // Operator writes awaiting their completion, by command id.
    struct FollowedWrite {
        int widget_id = 0;
        int tag_id = 0;
        std::string source;
        std::string what;
        std::int64_t deadline_ns = 0;
        int limit_ms = 0;
        // The release of a momentary press: a failed one stays owed.
        bool release = false;
        // Its time limit passed and its result was told unknown; an answer still settles it.
        bool overdue = false;
        // An owed release whose last try left and got no answer: the output may be off already.
        bool last_try_unanswered = false;
        // When its result became unknown: the next reading of its tag after that is told.
        std::int64_t unknown_since_ns = 0;
    };
    std::map<std::uint64_t, FollowedWrite> followed_writes;
    // Releases that failed, by command id: the lane writes them again until one is confirmed,
    // and the output may be on meanwhile. Kept only while the lane still owes them.
    std::map<std::uint64_t, FollowedWrite> owed_releases;
    // Writes that left and got no answer, by tag id, until a reading of the tag is told.
    std::map<int, FollowedWrite> unknown_results;
    // Per device, its silent passes in a row.
    std::unordered_map<int, int> device_failures;
    std::unordered_set<int> tags_awaiting_reading;
    std::unordered_map<int, std::int64_t> tag_sample_times;
    std::unordered_map<int, double> tag_change_baselines;
    RecordIndex tag_index;
    RecordIndex device_index;
    TickTagLists tick_tags;
    // The PLC tags by device for the board and the communication diagnostics, kept per revision.
    PlcTagIndex plc_tag_index;

    // ---- Run requests and page navigation ----
    bool login_prompt_requested = false;
    bool run_start_requested = false;
    bool run_stop_requested = false;
    bool canvas_requested = false;
    int pending_page_id = 0;
    int popup_page_id = 0;
    bool popup_visible = false;
    int entered_page_id = 0;
    int entered_popup_id = 0;

    // ---- Alarms, access and the action trace ----
    bool show_alarm_history = false;
    HmiAlarmHistoryPageState alarm_history_page;
    bool show_action_trace = false;
    std::deque<HmiActionTraceEntry> action_trace;
    HmiActionTracePanelState action_trace_panel;
    HmiAccessPageState access_page;
    std::string access_status_seen;
    bool show_maintenance_board = false;
    // Result of the last health snapshot export, shown on the maintenance board.
    std::string health_export_message;

    // ---- Recipes ----
    bool show_recipes = false;
    HmiRecipeTransfer recipe_transfer;
    int selected_recipe_id = 0;
    std::string recipe_status;
    std::string recipe_message;
    std::string recipe_logged_detail;

    // ---- Plant link ----
    PlantPublicationState plant_publication;

    // ---- Trends ----
    bool show_trends = false;
    std::int64_t trend_next_due = 0;
    std::string trend_segment;
    std::deque<TrendSample> trend_live;
    int trend_view = 0;
    int trend_chart_tag = 0;
    float trend_zoom = 1.0f;
    float trend_position = 1.0f;
    char trend_from_text[32] = {};
    char trend_to_text[32] = {};
    std::string trend_status;
    std::vector<TrendSample> trend_rows;
    bool trend_has_more = false;
    std::string trend_page_error;
    std::future<TrendPage> trend_query;
    std::future<std::string> trend_export;
};

}  // namespace hmi
