#pragma once

#include <deque>
#include <filesystem>
#include <vector>

#include "history/alarm_history_store.h"
#include "runtime/alarm_history_page_state.h"
#include "runtime/alarm_runtime.h"

namespace hmi {

// The word the page shows for a rule's live state; null means no state yet.
const char* AlarmStatusWord(const HmiAlarmState* state);
const HmiAlarmState* FindAlarmState(const HmiAlarmRuntime& runtime, int rule_id);

// The filter as typed on the page, first page.
AlarmHistoryQuery TypedAlarmFilter(const HmiAlarmHistoryPageState& page);
// The session's events that pass a valid filter, newest first; none for an invalid one.
std::vector<const AlarmEvent*> FilterSessionEvents(const std::deque<AlarmEvent>& events,
                                                   const AlarmHistoryQuery& filter);

// The page's buttons. Each returns false, changing nothing, when its button is disabled.
bool ApplyTypedAlarmFilter(HmiAlarmHistoryPageState& page);
bool NextAlarmPage(HmiAlarmHistoryPageState& page);
bool PreviousAlarmPage(HmiAlarmHistoryPageState& page);
bool StartAlarmExport(HmiAlarmHistoryPageState& page, AlarmHistoryStore* store, const std::filesystem::path& target);

bool AlarmQueryRunning(const HmiAlarmHistoryPageState& page);
bool AlarmExportRunning(const HmiAlarmHistoryPageState& page);

// Once per frame with the window open: follows a project switch, starts the wanted query and
// takes finished query and export results without waiting.
void PollAlarmHistory(HmiAlarmHistoryPageState& page, AlarmHistoryStore* store);
// Once per frame, window open or not: a new store error is logged once and opens the window.
void WatchAlarmStoreError(HmiAlarmHistoryPageState& page, const AlarmHistoryStore* store, bool& show_window);

}  // namespace hmi
