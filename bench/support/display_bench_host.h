/*
 * Joins the runtime display to a RuntimeState: queries read its fields, writes and widget actions
 * go to the runtime's free functions, and page and popup changes are stored as ids and flags.
 * Requests travel through that state too: a pending page id or a login prompt is left in a field
 * to be picked up later instead of being acted on inside the call. The host itself holds only the
 * preview window's flag and an animation clock that is never set. Calls about the editor's
 * selection and drags give fixed answers that agree with one another.
 */
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "display/display_host.h"
#include "model/project/project_model.h"
#include "runtime/action_recording.h"
#include "runtime/alarm_history_view.h"
#include "runtime/event_actions.h"
#include "runtime/operator_writes.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"
#include "runtime/value_input_commit.h"
#include "runtime/value_writes.h"
#include "runtime/widget_actions.h"

// The runtime display's host as the program's adapter serves it: live tags found through the
// runtime's indexes, alarm states, roles, writes and page navigation by the runtime's own
// functions over its state. The editor has nothing selected or dragged and no vision link is
// live, as in a program that only runs; the designer, the choosers and a widget's direct-address
// sync (no benchmark page has one) are not reached.
class DisplayBenchHost final : public hmi::DisplayHost {
public:
    // The three objects are held by reference and must outlive the host; animation_clock_ is left
    // out here and so starts empty.
    DisplayBenchHost(HmiProjectModel& model, hmi::RuntimeState& runtime, hmi::RuntimeHost& runtime_host)
        : model_(model), runtime_(runtime), runtime_host_(runtime_host) {}

    bool OfflinePreview() const override { return runtime_.offline_preview; }
    bool CommunicationRunning() const override { return runtime_.communication_on; }
    bool HasRole(int role) const override { return runtime_.access_session.HasRole(role); }
    const HmiTag* FindTagToRead(int tag_id) override { return hmi::FindTagToRead(model_, runtime_, tag_id); }
    const hmi::RecordIndex& TagIndex() const override { return runtime_.tag_index; }
    std::size_t OwedReleases() const override { return runtime_.owed_releases.size(); }
    const HmiAlarmState* AlarmState(int rule_id) const override {
        return hmi::FindAlarmState(runtime_.alarm_runtime, rule_id);
    }

    // Installs the new role and hands back the one it replaced, so a caller can set a role for one
    // write and then restore the old one. With write_role at 0, a call with 2 returns 0 and leaves
    // 2; a second call with 0 returns 2 and leaves 0 again.
    int ExchangeWriteRole(int role) override { return std::exchange(runtime_.write_role, role); }
    bool WriteTagValue(int tag_id, double value, bool momentary) override {
        return hmi::WriteTagValue(model_, runtime_, runtime_host_, tag_id, value, momentary);
    }
    bool CommitNumericInput(HmiWidget& widget) override {
        return hmi::CommitNumericInput(model_, runtime_, runtime_host_, widget);
    }
    bool CommitTextInput(HmiWidget& widget) override {
        return hmi::CommitTextInput(model_, runtime_, runtime_host_, widget);
    }
    const HmiDevice* WriteDeviceOf(const HmiTag* tag) override { return hmi::WriteDeviceOf(model_, runtime_, tag); }
    void ShowWidgetFeedback(HmiWidget& widget, const std::string& text, bool error) override {
        hmi::ShowWidgetFeedback(runtime_, runtime_host_, widget, text, error);
    }
    void FollowOperatorWrite(const HmiWidget& widget, int tag_id, const std::string& value_text,
                             bool release) override {
        hmi::FollowOperatorWrite(model_, runtime_, widget, tag_id, value_text, release);
    }
    // The strings arrive by value and are moved onward, so a caller that passes temporaries pays
    // for no extra copy.
    void RecordAction(std::string source, std::string text, int level) override {
        hmi::RecordAction(runtime_, runtime_host_, std::move(source), std::move(text), level);
    }
    hmi::ActionOutcome RunWidgetAction(HmiWidget& widget, bool pressed, bool released, bool commit) override {
        return hmi::RunWidgetActionOutcome(model_, runtime_, runtime_host_, widget, pressed, released, commit);
    }
    bool RunNavigationButton(int widget_id) override {
        return hmi::RunNavigationButton(model_, runtime_, runtime_host_, widget_id);
    }
    bool RequestRunStartStop(HmiWidget& widget, bool start) override {
        return hmi::RequestRunStartStop(runtime_, runtime_host_, widget, start);
    }
    void SyncDirectAddressTags(HmiWidget&) override {}

    bool CanOpenPage(const HmiPage& page) override { return hmi::CanOpenPage(runtime_, page); }
    bool RunPageEvent(const HmiPage& page, const HmiMacroStep& binding, const char* label) override {
        return hmi::RunPageEvent(model_, runtime_, runtime_host_, page, binding, label);
    }
    // Reading the request also clears it, so one page change is delivered once: with
    // pending_page_id at 7 the first call returns 7 and the next returns 0, which stands for no
    // request. Calling this just to look would lose the page change.
    int TakePendingPage() override { return std::exchange(runtime_.pending_page_id, 0); }
    int EnteredPage() const override { return runtime_.entered_page_id; }
    void SetEnteredPage(int page_id) override { runtime_.entered_page_id = page_id; }
    int EnteredPopup() const override { return runtime_.entered_popup_id; }
    void SetEnteredPopup(int page_id) override { runtime_.entered_popup_id = page_id; }
    int PopupPage() const override { return runtime_.popup_page_id; }
    // The popup's page and its visibility are separate fields. Setting one leaves the other alone,
    // so hiding a popup keeps its page id until the caller changes that as well.
    void SetPopupPage(int page_id) override { runtime_.popup_page_id = page_id; }
    bool PopupVisible() const override { return runtime_.popup_visible; }
    void SetPopupVisible(bool visible) override { runtime_.popup_visible = visible; }
    // Raises a flag and returns at once, so no login has taken place when the caller carries on.
    void RequestLogin() override { runtime_.login_prompt_requested = true; }

    void OpenAlarmHistory() override { runtime_.show_alarm_history = true; }
    void OpenActionTrace() override { runtime_.show_action_trace = true; }
    void OpenCommDiagnostics() override {}

    void DrawDesigner(bool&) override {}
    bool WidgetSelected(int) const override { return false; }
    // Has to agree with WidgetSelected, which denies every id: 0 here means that there is no
    // primary widget.
    int PrimaryWidget() const override { return 0; }
    void ClearSelection() override {}
    bool PreviewWindowOpen() const override { return preview_window_open_; }
    void SetPreviewWindowOpen(bool open) override { preview_window_open_ = open; }
    // The value -1 means that no widget type is being dragged, in step with DropPaletteWidget
    // below, which refuses every drop and leaves its string untouched.
    int PaletteDragType() const override { return -1; }
    bool DropPaletteWidget(int, float, float, std::string&) override { return false; }
    void EndDesignerDrags() override {}

    bool VisionLinkLive() const override { return false; }
    std::optional<hmi::plant_link::StatusText> PlantLinkText() const override { return std::nullopt; }
    bool DrawFlowNodePicker(HmiWidget&) override { return false; }

    // Returned by reference, so the function has to be a member and not a temporary. It is empty
    // in this host, and calling an empty std::function throws std::bad_function_call, so a caller
    // must test it before use.
    const std::function<double()>& AnimationClock() const override { return animation_clock_; }
    // An empty path is the answer of a chooser in which nothing was picked.
    std::filesystem::path ChooseImageFile() override { return {}; }

private:
    HmiProjectModel& model_;
    hmi::RuntimeState& runtime_;
    hmi::RuntimeHost& runtime_host_;
    std::function<double()> animation_clock_;
    // Kept here and not in the runtime state, so each new host starts with the preview window
    // closed, whatever an earlier host was told.
    bool preview_window_open_ = false;
};
