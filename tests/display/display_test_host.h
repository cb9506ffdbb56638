#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "display/display_host.h"
#include "display/display_state.h"
#include "model/project/project_model.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "model/records/widget_feedback.h"
#include "runtime/alarm_runtime.h"
#include "runtime/record_index.h"
#include "runtime/widget_action_outcome.h"

// The runtime display's host for tests of the display on its own: live values come from the
// model's tags and the alarm states set here, an operator write lands in the model's tag at once
// and the action trace is kept as texts; every action of the rest of the program is recorded, by
// name, in `calls`.
class TestDisplayHost final : public hmi::DisplayHost {
public:
    explicit TestDisplayHost(HmiProjectModel& model) : model_(model) {}

    bool offline_preview = false;
    bool communication_running = false;
    bool vision_link_live = false;
    std::optional<hmi::plant_link::StatusText> plant_link_text;
    // The page a widget action asked for, until the display takes it.
    int pending_page = 0;
    // The session's role: 3, the administrator's, holds every role as a session without login does.
    int role = 3;
    int primary_widget = 0;
    int write_role = 1;
    std::unordered_map<int, HmiAlarmState> alarm_states;
    std::size_t owed_releases = 0;
    std::vector<std::string> calls;
    // The texts of the action trace, oldest first.
    std::vector<std::string> actions;

    bool OfflinePreview() const override { return offline_preview; }
    bool CommunicationRunning() const override { return communication_running; }
    bool HasRole(int needed) const override { return role >= needed; }
    const HmiTag* FindTagToRead(int tag_id) override {
        return std::as_const(model_.tags).FindIf([tag_id](const HmiTag& tag) { return tag.id == tag_id; });
    }
    const hmi::RecordIndex& TagIndex() const override { return tag_index_; }
    std::size_t OwedReleases() const override { return owed_releases; }
    const HmiAlarmState* AlarmState(int rule_id) const override {
        const auto found = alarm_states.find(rule_id);
        return found != alarm_states.end() ? &found->second : nullptr;
    }

    int ExchangeWriteRole(int next) override { return std::exchange(write_role, next); }
    // A write taken at once, as the runtime takes one to an internal tag.
    bool WriteTagValue(int tag_id, double value, bool) override {
        if (HmiTag* tag = model_.tags.FindIf([tag_id](const HmiTag& t) { return t.id == tag_id; })) tag->value = value;
        return Record("WriteTagValue");
    }
    bool CommitNumericInput(HmiWidget&) override { return Record("CommitNumericInput"); }
    bool CommitTextInput(HmiWidget&) override { return Record("CommitTextInput"); }
    const HmiDevice* WriteDeviceOf(const HmiTag*) override { return nullptr; }
    void ShowWidgetFeedback(HmiWidget& widget, const std::string& text, bool error) override {
        SetWidgetFeedback(widget, text, !error, 5000);
        actions.push_back(text);
        Record("ShowWidgetFeedback");
    }
    void FollowOperatorWrite(const HmiWidget&, int, const std::string&, bool) override {
        Record("FollowOperatorWrite");
    }
    void RecordAction(std::string, std::string text, int) override {
        actions.push_back(std::move(text));
        Record("RecordAction");
    }
    hmi::ActionOutcome RunWidgetAction(HmiWidget&, bool, bool, bool) override {
        Record("RunWidgetAction");
        return hmi::ActionOutcome::Done;
    }
    bool RunNavigationButton(int) override { return Record("RunNavigationButton"); }
    bool RequestRunStartStop(HmiWidget&, bool) override { return Record("RequestRunStartStop"); }
    void SyncDirectAddressTags(HmiWidget&) override { Record("SyncDirectAddressTags"); }

    bool CanOpenPage(const HmiPage& page) override { return role >= page.required_role; }
    bool RunPageEvent(const HmiPage&, const HmiMacroStep&, const char*) override { return Record("RunPageEvent"); }
    int TakePendingPage() override { return std::exchange(pending_page, 0); }
    int EnteredPage() const override { return entered_page_; }
    void SetEnteredPage(int page_id) override { entered_page_ = page_id; }
    int EnteredPopup() const override { return entered_popup_; }
    void SetEnteredPopup(int page_id) override { entered_popup_ = page_id; }
    int PopupPage() const override { return popup_page_; }
    void SetPopupPage(int page_id) override { popup_page_ = page_id; }
    bool PopupVisible() const override { return popup_visible_; }
    void SetPopupVisible(bool visible) override { popup_visible_ = visible; }
    void RequestLogin() override { Record("RequestLogin"); }

    void OpenAlarmHistory() override { Record("OpenAlarmHistory"); }
    void OpenActionTrace() override { Record("OpenActionTrace"); }
    void OpenCommDiagnostics() override { Record("OpenCommDiagnostics"); }

    void DrawDesigner(bool&) override { Record("DrawDesigner"); }
    bool WidgetSelected(int) const override { return false; }
    int PrimaryWidget() const override { return primary_widget; }
    void ClearSelection() override { Record("ClearSelection"); }
    bool PreviewWindowOpen() const override { return preview_window_open_; }
    void SetPreviewWindowOpen(bool open) override { preview_window_open_ = open; }
    int PaletteDragType() const override { return -1; }
    bool DropPaletteWidget(int, float, float, std::string&) override { return Record("DropPaletteWidget"); }
    void EndDesignerDrags() override { Record("EndDesignerDrags"); }

    bool VisionLinkLive() const override { return vision_link_live; }
    std::optional<hmi::plant_link::StatusText> PlantLinkText() const override { return plant_link_text; }
    bool DrawFlowNodePicker(HmiWidget&) override { return Record("DrawFlowNodePicker"); }

    const std::function<double()>& AnimationClock() const override { return animation_clock_; }
    std::filesystem::path ChooseImageFile() override {
        Record("ChooseImageFile");
        return {};
    }

private:
    bool Record(const char* call) {
        calls.emplace_back(call);
        return true;
    }

    HmiProjectModel& model_;
    hmi::RecordIndex tag_index_;
    std::function<double()> animation_clock_;
    int entered_page_ = 0;
    int entered_popup_ = 0;
    int popup_page_ = 0;
    bool popup_visible_ = false;
    bool preview_window_open_ = false;
};

// Three writable internal tags with the ids 1, 2 and 3, named "变量1" .. "变量3".
inline void AddThreeInternalTags(HmiProjectModel& model) {
    for (int id = 1; id <= 3; ++id) {
        HmiTag tag;
        tag.id = id;
        tag.name = "变量" + std::to_string(id);
        tag.source = kHmiSourceInternal;
        tag.writable = true;
        model.tags.push_back(tag);
    }
}

// A project as the runtime display sees it: the model, the display's own state and the test host.
struct DisplayedProject {
    TestProjectModel model;
    hmi::DisplayState display;
    TestDisplayHost host{model};
};
