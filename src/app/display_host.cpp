/*
 * Connects the runtime display to the application object. Operator writes, widget actions and page
 * events are forwarded to RuntimeHmi, while page, popup and window requests are read from or
 * stored in the runtime, editor and check window state. Two methods swap a value and hand back the
 * old one, so calling them changes state as well as reading it. The designer's drags are also read
 * and ended here, across the editor and component library state.
 */
#include "app/display_host.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/runtime_hmi.h"
#include "checks/check_windows_state.h"
#include "editor/editor_state.h"
#include "exchange/component_library_state.h"
#include "plant_link/plant_link.h"
#include "runtime/alarm_history_view.h"
#include "runtime/runtime_state.h"
#include "runtime/widget_action_outcome.h"
#include "vision/vision_state.h"

bool AppDisplayHost::OfflinePreview() const { return hmi_.runtime_state->offline_preview; }

bool AppDisplayHost::CommunicationRunning() const { return hmi_.runtime_state->communication_on; }

bool AppDisplayHost::HasRole(int role) const { return hmi_.runtime_state->access_session.HasRole(role); }

const HmiTag* AppDisplayHost::FindTagToRead(int tag_id) { return hmi_.FindTagToRead(tag_id); }

const hmi::RecordIndex& AppDisplayHost::TagIndex() const { return hmi_.runtime_state->tag_index; }

// A count of the entries still held in owed_releases at the moment of the call.
std::size_t AppDisplayHost::OwedReleases() const { return hmi_.runtime_state->owed_releases.size(); }

const HmiAlarmState* AppDisplayHost::AlarmState(int rule_id) const {
    return hmi::FindAlarmState(hmi_.runtime_state->alarm_runtime, rule_id);
}

// Installs the new role and returns the one it replaced, so the caller can put it back. With
// write_role at 1, passing 3 returns 1 and leaves 3; passing 1 afterwards restores the first
// state.
int AppDisplayHost::ExchangeWriteRole(int role) { return std::exchange(hmi_.runtime_state->write_role, role); }

bool AppDisplayHost::WriteTagValue(int tag_id, double value, bool momentary) {
    return hmi_.WriteTagValue(tag_id, value, momentary);
}

bool AppDisplayHost::CommitNumericInput(HmiWidget& widget) { return hmi_.CommitNumericInput(widget); }

bool AppDisplayHost::CommitTextInput(HmiWidget& widget) { return hmi_.CommitTextInput(widget); }

const HmiDevice* AppDisplayHost::WriteDeviceOf(const HmiTag* tag) { return hmi_.WriteDeviceOf(tag); }

void AppDisplayHost::ShowWidgetFeedback(HmiWidget& widget, const std::string& text, bool error) {
    hmi_.ShowWidgetFeedback(widget, text, error);
}

void AppDisplayHost::FollowOperatorWrite(const HmiWidget& widget, int tag_id, const std::string& value_text,
                                         bool release) {
    hmi_.FollowOperatorWrite(widget, tag_id, value_text, release);
}

// Both strings arrive by value and are moved on, so a caller that passes temporaries pays for no
// extra copy.
void AppDisplayHost::RecordAction(std::string source, std::string text, int level) {
    hmi_.RecordAction(std::move(source), std::move(text), level);
}

hmi::ActionOutcome AppDisplayHost::RunWidgetAction(HmiWidget& widget, bool pressed, bool released, bool commit) {
    return hmi_.RunWidgetAction(widget, pressed, released, commit);
}

bool AppDisplayHost::RunNavigationButton(int widget_id) { return hmi_.RunNavigationButton(widget_id); }

bool AppDisplayHost::RequestRunStartStop(HmiWidget& widget, bool start) {
    return hmi_.RequestRunStartStop(widget, start);
}

void AppDisplayHost::SyncDirectAddressTags(HmiWidget& widget) { hmi_.SyncDirectAddressTags(widget); }

bool AppDisplayHost::CanOpenPage(const HmiPage& page) { return hmi_.CanOpenPage(page); }

bool AppDisplayHost::RunPageEvent(const HmiPage& page, const HmiMacroStep& binding, const char* label) {
    return hmi_.RunPageEvent(page, binding, label);
}

// Reading consumes the request: with pending_page_id at 7 the first call returns 7 and a second
// returns 0, so one page change is not handled twice. 0 means nothing is pending.
int AppDisplayHost::TakePendingPage() { return std::exchange(hmi_.runtime_state->pending_page_id, 0); }

int AppDisplayHost::EnteredPage() const { return hmi_.runtime_state->entered_page_id; }

// Only stores the id; no page event is run from here, so the caller runs those itself through
// RunPageEvent.
void AppDisplayHost::SetEnteredPage(int page_id) { hmi_.runtime_state->entered_page_id = page_id; }

int AppDisplayHost::EnteredPopup() const { return hmi_.runtime_state->entered_popup_id; }

void AppDisplayHost::SetEnteredPopup(int page_id) { hmi_.runtime_state->entered_popup_id = page_id; }

int AppDisplayHost::PopupPage() const { return hmi_.runtime_state->popup_page_id; }

// The popup's page and its visibility are separate fields. Setting the page does not show the
// popup, and hiding it does not forget the page.
void AppDisplayHost::SetPopupPage(int page_id) { hmi_.runtime_state->popup_page_id = page_id; }

bool AppDisplayHost::PopupVisible() const { return hmi_.runtime_state->popup_visible; }

void AppDisplayHost::SetPopupVisible(bool visible) { hmi_.runtime_state->popup_visible = visible; }

// Raises a request flag; the user is not logged in when this returns.
void AppDisplayHost::RequestLogin() { hmi_.runtime_state->login_prompt_requested = true; }

void AppDisplayHost::OpenAlarmHistory() { hmi_.runtime_state->show_alarm_history = true; }

void AppDisplayHost::OpenActionTrace() { hmi_.runtime_state->show_action_trace = true; }

void AppDisplayHost::OpenCommDiagnostics() { hmi_.check_windows->show_comm_diagnostics = true; }

void AppDisplayHost::DrawDesigner(bool& modified) { hmi_.DrawDesigner(modified); }

bool AppDisplayHost::WidgetSelected(int widget_id) const {
    const std::vector<int>& selected = hmi_.editor_state->selected_widget_ids;
    // A linear search through the selected ids, run anew on each call. It does not look at
    // primary_widget_id.
    return std::find(selected.begin(), selected.end(), widget_id) != selected.end();
}

int AppDisplayHost::PrimaryWidget() const { return hmi_.editor_state->primary_widget_id; }

void AppDisplayHost::ClearSelection() {
    // List and primary id are cleared together, so PrimaryWidget does not go on naming a widget
    // that WidgetSelected denies.
    hmi_.editor_state->selected_widget_ids.clear();
    hmi_.editor_state->primary_widget_id = 0;
}

bool AppDisplayHost::PreviewWindowOpen() const { return hmi_.editor_state->preview_window_open; }

void AppDisplayHost::SetPreviewWindowOpen(bool open) { hmi_.editor_state->preview_window_open = open; }

int AppDisplayHost::PaletteDragType() const {
    const hmi::EditorState& editor = *hmi_.editor_state;
    // A pending vector symbol takes precedence and hides the plain type. Type 4 with symbol -1
    // gives 4, type 4 with symbol 2 gives -1, and type 0 is a valid type, which is why -1 and not
    // 0 means no drag.
    return editor.pending_widget_type >= 0 && editor.pending_vector_symbol < 0 ? editor.pending_widget_type : -1;
}

bool AppDisplayHost::DropPaletteWidget(int type, float x, float y, std::string& message) {
    return hmi_.DropPaletteWidget(type, x, y, message);
}

void AppDisplayHost::EndDesignerDrags() {
    // Three kinds of drag end together, since each has its own field: -1 is idle for the two
    // editor ids, and an empty path is idle for the component. Leaving one set would keep that
    // drag alive after the others ended.
    hmi_.editor_state->pending_widget_type = -1;
    hmi_.editor_state->pending_vector_symbol = -1;
    hmi_.component_library->component_drag_path.clear();
}

bool AppDisplayHost::VisionLinkLive() const { return hmi_.vision_state->vision_link_live; }

std::optional<hmi::plant_link::StatusText> AppDisplayHost::PlantLinkText() const {
    // The plant link is optional; no link gives nullopt rather than a text. Otherwise the status
    // is described against the clock at the time of the call, so the text can differ between
    // calls.
    if (!hmi_.plant_link) return std::nullopt;
    return hmi::plant_link::DescribeStatus(hmi_.plant_link->Status(), std::chrono::system_clock::now());
}

bool AppDisplayHost::DrawFlowNodePicker(HmiWidget& widget) { return hmi_.DrawFlowNodePicker(widget); }

// Returns the clock function itself, not a time.
const std::function<double()>& AppDisplayHost::AnimationClock() const { return hmi_.animation_clock; }

std::filesystem::path AppDisplayHost::ChooseImageFile() {
    // With no chooser installed the result is an empty path, which the caller must be ready for.
    return hmi_.choose_image_file ? hmi_.choose_image_file() : std::filesystem::path();
}
