// The runtime's member functions: each hands the model, the runtime's state and the runtime's
// view of the rest of the program to the runtime's own function.
#include "app/runtime_hmi.h"

#include "app/runtime_host.h"
#include "runtime/access_page.h"
#include "runtime/access_tick.h"
#include "runtime/action_recording.h"
#include "runtime/action_trace_panel.h"
#include "runtime/alarm_frame.h"
#include "runtime/alarm_history_page.h"
#include "runtime/event_actions.h"
#include "runtime/history_binding.h"
#include "runtime/maintenance_board.h"
#include "runtime/operator_writes.h"
#include "runtime/plc_tags_by_device.h"
#include "runtime/recipe_page.h"
#include "runtime/run_control.h"
#include "runtime/runtime_callbacks.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"
#include "runtime/trend_page.h"
#include "runtime/value_input_commit.h"
#include "runtime/value_writes.h"
#include "runtime/widget_actions.h"

// Returns a reference to the index and not a copy, so callers see the same index that the runtime
// functions use.
hmi::PlcTagIndex& RuntimeHmi::PlcTagsByDevice() { return hmi::PlcTagsByDevice(*this, *runtime_state); }

// No host is passed: the evaluation works from the model and the runtime state alone.
void RuntimeHmi::EvaluateAlarms() { hmi::EvaluateAlarms(*this, *runtime_state); }

bool RuntimeHmi::AcknowledgeAlarm(int rule_id) { return hmi::AcknowledgeAlarm(*this, *runtime_state, rule_id); }

// SaveProject calls this and the two binders below with the path just saved. The stores belong to
// the application object, not to runtime_state, so the binder gets at them through the host, which
// gives out the owning pointer by reference.
void RuntimeHmi::BindAlarmHistory(const std::filesystem::path& project_file) {
    AppRuntimeHost host(*this);
    hmi::BindAlarmHistory(*runtime_state, host, project_file);
}

void RuntimeHmi::BindActionHistory(const std::filesystem::path& project_file) {
    AppRuntimeHost host(*this);
    hmi::BindActionHistory(*runtime_state, host, project_file);
}

void RuntimeHmi::BindTrendHistory(const std::filesystem::path& project_file) {
    AppRuntimeHost host(*this);
    hmi::BindTrendHistory(*runtime_state, host, project_file);
}

// Passes the host alone, because the history stores are reached through it.
std::vector<std::string> RuntimeHmi::TakeHistoryRefusals() {
    AppRuntimeHost host(*this);
    return hmi::TakeHistoryRefusals(host);
}

// Both strings are taken by value and moved on, so a caller that passes temporaries pays for no
// copy.
void RuntimeHmi::RecordAction(std::string source, std::string text, int level) {
    AppRuntimeHost host(*this);
    hmi::RecordAction(*runtime_state, host, std::move(source), std::move(text), level);
}

// The vision client ticks the same session through AppVisionHost::TickAccess, so this can run from
// more than one place.
void RuntimeHmi::TickAccess() {
    AppRuntimeHost host(*this);
    hmi::TickAccess(*runtime_state, host);
}

void RuntimeHmi::OnAlarmEvent(const hmi::AlarmEvent& event) {
    AppRuntimeHost host(*this);
    hmi::OnAlarmEvent(*this, *runtime_state, host, event);
}

// Takes the completion alone: neither the model nor the runtime state can change here.
void RuntimeHmi::OnMomentaryRelease(const hmi::WriteCompletion& completion) { hmi::LogMomentaryRelease(completion); }

// The device is passed as non-const, so the action may write to it. The alarm rule, tag and page
// in the next three members are const and serve only as the source of the event.
bool RuntimeHmi::RunDeviceEventAction(HmiDevice& device, const HmiMacroStep& binding, const char* label) {
    AppRuntimeHost host(*this);
    return hmi::RunDeviceEventAction(*this, *runtime_state, host, device, binding, label);
}

bool RuntimeHmi::RunAlarmEventAction(const HmiAlarmRule& rule, const HmiMacroStep& binding, const char* label) {
    AppRuntimeHost host(*this);
    return hmi::RunAlarmEventAction(*this, *runtime_state, host, rule, binding, label);
}

bool RuntimeHmi::RunTagChangeAction(const HmiTag& tag) {
    AppRuntimeHost host(*this);
    return hmi::RunTagChangeAction(*this, *runtime_state, host, tag);
}

bool RuntimeHmi::RunPageEvent(const HmiPage& page, const HmiMacroStep& binding, const char* label) {
    AppRuntimeHost host(*this);
    return hmi::RunPageEvent(*this, *runtime_state, host, page, binding, label);
}

void RuntimeHmi::SetRunning(bool on) {
    AppRuntimeHost host(*this);
    hmi::SetRunning(*this, *runtime_state, host, on);
}

// The reason is text from the caller, as in ReleaseHeldButtons, which the runtime can reach
// through the same host.
void RuntimeHmi::StopLanes(const char* reason) {
    AppRuntimeHost host(*this);
    hmi::StopLanes(*this, *runtime_state, host, reason);
}

// This member and the two after it look at runtime_state alone, so a request has to have been left
// there beforehand. As the names say take, ask once and act on the answer.
bool RuntimeHmi::TakeStartRequest() { return hmi::TakeStartRequest(*runtime_state); }

bool RuntimeHmi::TakeStopRequest() { return hmi::TakeStopRequest(*runtime_state); }

bool RuntimeHmi::TakeCanvasRequest() { return hmi::TakeCanvasRequest(*runtime_state); }

// No host is passed, so following a write relies on the model and the runtime state; the write
// itself goes through WriteTagValue or WriteTagText.
void RuntimeHmi::FollowOperatorWrite(const HmiWidget& widget, int tag_id, const std::string& value_text, bool release) {
    hmi::FollowOperatorWrite(*this, *runtime_state, widget, tag_id, value_text, release);
}

bool RuntimeHmi::RuntimeTick() {
    AppRuntimeHost host(*this);
    return hmi::RuntimeTick(*this, *runtime_state, host);
}

// The results are const and come from the caller; they are applied to the model and the runtime
// state here, not inside the engine.
bool RuntimeHmi::ApplyIoResults(const hmi::IoResults& results) {
    AppRuntimeHost host(*this);
    return hmi::ApplyIoResults(*this, *runtime_state, host, results);
}

// Dereferences io_engine, so the engine must exist by now. AppRuntimeHost::Engine hands out the
// bare pointer instead, and a caller there can test it.
void RuntimeHmi::ConfigureIoEngine() { hmi::ConfigureIoEngine(*this, *io_engine); }

// Gives write access to the tag. Code that only reads should take FindTagToRead, whose const
// result keeps it from changing the model by mistake.
HmiTag* RuntimeHmi::FindTag(int id) { return hmi::FindTag(*this, *runtime_state, id); }

const HmiTag* RuntimeHmi::FindTagToRead(int id) { return hmi::FindTagToRead(*this, *runtime_state, id); }

HmiDevice* RuntimeHmi::FindDevice(int id) { return hmi::FindDevice(*this, *runtime_state, id); }

// The momentary flag travels with the write, and OnMomentaryRelease receives the completion of a
// release later on.
bool RuntimeHmi::WriteTagValue(int tag_id, double value, bool momentary) {
    AppRuntimeHost host(*this);
    return hmi::WriteTagValue(*this, *runtime_state, host, tag_id, value, momentary);
}

bool RuntimeHmi::WriteTagText(int tag_id, const std::string& text) {
    AppRuntimeHost host(*this);
    return hmi::WriteTagText(*this, *runtime_state, host, tag_id, text);
}

// Needs no model, as the widget to mark is passed in directly.
void RuntimeHmi::ShowWidgetFeedback(HmiWidget& widget, const std::string& text, bool error) {
    AppRuntimeHost host(*this);
    hmi::ShowWidgetFeedback(*runtime_state, host, widget, text, error);
}

HmiDevice* RuntimeHmi::WriteDeviceOf(const HmiTag* tag) { return hmi::WriteDeviceOf(*this, *runtime_state, tag); }

// The widget is the only input, so the typed number has to be found through it; there is no
// separate value parameter.
bool RuntimeHmi::CommitNumericInput(HmiWidget& widget) {
    AppRuntimeHost host(*this);
    return hmi::CommitNumericInput(*this, *runtime_state, host, widget);
}

bool RuntimeHmi::CommitTextInput(HmiWidget& widget) {
    AppRuntimeHost host(*this);
    return hmi::CommitTextInput(*this, *runtime_state, host, widget);
}

// Calls RunWidgetActionOutcome, not a function of its own name, and returns an ActionOutcome where
// the event actions above return a plain bool.
hmi::ActionOutcome RuntimeHmi::RunWidgetAction(HmiWidget& widget, bool pressed, bool released, bool commit) {
    AppRuntimeHost host(*this);
    return hmi::RunWidgetActionOutcome(*this, *runtime_state, host, widget, pressed, released, commit);
}

// Decides from the runtime state and the page alone, so it can be asked before navigation without
// building a host.
bool RuntimeHmi::CanOpenPage(const HmiPage& page) { return hmi::CanOpenPage(*runtime_state, page); }

bool RuntimeHmi::RunNavigationButton(int widget_id) {
    AppRuntimeHost host(*this);
    return hmi::RunNavigationButton(*this, *runtime_state, host, widget_id);
}

// Only asks for the change: the model is not passed, unlike in SetRunning, which carries it out.
bool RuntimeHmi::RequestRunStartStop(HmiWidget& widget, bool start) {
    AppRuntimeHost host(*this);
    return hmi::RequestRunStartStop(*runtime_state, host, widget, start);
}

void RuntimeHmi::DrawMaintenanceBoard() {
    AppRuntimeHost host(*this);
    hmi::DrawMaintenanceBoard(*this, *runtime_state, host);
}

// The figures are measured by the caller and passed in; the model, the runtime state and the host
// supply the rest.
void RuntimeHmi::ExportHealthSnapshot(const hmi::HealthFigures& figures) {
    AppRuntimeHost host(*this);
    hmi::ExportHealthSnapshot(*this, *runtime_state, host, figures);
}

// The model is not passed because the access settings live in the runtime state's access_session,
// where ExportPackage reads them too.
void RuntimeHmi::DrawAccess(bool& modified) {
    AppRuntimeHost host(*this);
    hmi::DrawAccess(*runtime_state, host, modified);
}

// Writes into the caller's recipe in place, so pass a copy if the old values may still be needed.
bool RuntimeHmi::FillRecipeFromCurrentValues(HmiRecipe& recipe) {
    AppRuntimeHost host(*this);
    return hmi::FillRecipeFromCurrentValues(*this, *runtime_state, host, recipe);
}

// Whether editing is on comes from the caller here, while StartRecipeTransfer reads the member
// editing_enabled. The two should agree.
void RuntimeHmi::DrawRecipes(bool editing, bool& modified) {
    AppRuntimeHost host(*this);
    hmi::DrawRecipes(*this, *runtime_state, host, editing, modified);
}

void RuntimeHmi::DrawTrends(bool editing, bool& modified) {
    AppRuntimeHost host(*this);
    hmi::DrawTrends(*this, *runtime_state, host, editing, modified);
}

void RuntimeHmi::DrawActionTrace() {
    AppRuntimeHost host(*this);
    hmi::DrawActionTrace(*runtime_state, host);
}

void RuntimeHmi::DrawAlarmHistory() {
    AppRuntimeHost host(*this);
    hmi::DrawAlarmHistory(*this, *runtime_state, host);
}

// Draws from the event alone, so a row shows what was recorded and not what the rule says now.
void RuntimeHmi::DrawAlarmHistoryRow(const hmi::AlarmEvent& event) { hmi::DrawAlarmHistoryRow(event); }
