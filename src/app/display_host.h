/*
 * Declares the adapter that gives the runtime display its access to tags, operator writes, pages,
 * popups and the designer. The calls act on one borrowed application object and no copy of its
 * state is kept here, so a setter's effect shows in the matching getter straight away.
 */
#pragma once

#include "display/display_host.h"

// A forward declaration is enough because this header just stores a reference; the source file
// includes the full class.
class RuntimeHmi;

// The runtime display's view of the rest of the program, over the application object.
class AppDisplayHost final : public hmi::DisplayHost {
public:
    // The application object must outlive this host, which holds it by reference.
    explicit AppDisplayHost(RuntimeHmi& hmi) : hmi_(hmi) {}

    bool OfflinePreview() const override;
    bool CommunicationRunning() const override;
    bool HasRole(int role) const override;
    const HmiTag* FindTagToRead(int tag_id) override;
    const hmi::RecordIndex& TagIndex() const override;
    const HmiAlarmState* AlarmState(int rule_id) const override;
    std::size_t OwedReleases() const override;

    // Returns the previous role; pass it back when the write is done, or the new role stays in
    // force.
    int ExchangeWriteRole(int role) override;
    bool WriteTagValue(int tag_id, double value, bool momentary) override;
    bool CommitNumericInput(HmiWidget& widget) override;
    bool CommitTextInput(HmiWidget& widget) override;
    const HmiDevice* WriteDeviceOf(const HmiTag* tag) override;
    void ShowWidgetFeedback(HmiWidget& widget, const std::string& text, bool error) override;
    void FollowOperatorWrite(const HmiWidget& widget, int tag_id, const std::string& value_text, bool release) override;
    void RecordAction(std::string source, std::string text, int level) override;
    hmi::ActionOutcome RunWidgetAction(HmiWidget& widget, bool pressed, bool released, bool commit) override;
    bool RunNavigationButton(int widget_id) override;
    bool RequestRunStartStop(HmiWidget& widget, bool start) override;
    void SyncDirectAddressTags(HmiWidget& widget) override;

    bool CanOpenPage(const HmiPage& page) override;
    bool RunPageEvent(const HmiPage& page, const HmiMacroStep& binding, const char* label) override;
    // Clears the pending page as it returns it, so call it once per check and keep the result.
    int TakePendingPage() override;
    int EnteredPage() const override;
    void SetEnteredPage(int page_id) override;
    int EnteredPopup() const override;
    void SetEnteredPopup(int page_id) override;
    int PopupPage() const override;
    void SetPopupPage(int page_id) override;
    bool PopupVisible() const override;
    // Leaves the popup page id unchanged.
    void SetPopupVisible(bool visible) override;
    void RequestLogin() override;

    void OpenAlarmHistory() override;
    void OpenActionTrace() override;
    void OpenCommDiagnostics() override;

    void DrawDesigner(bool& modified) override;
    bool WidgetSelected(int widget_id) const override;
    int PrimaryWidget() const override;
    void ClearSelection() override;
    bool PreviewWindowOpen() const override;
    void SetPreviewWindowOpen(bool open) override;
    // Gives -1 when no plain widget type is being dragged, including while a vector symbol is.
    int PaletteDragType() const override;
    bool DropPaletteWidget(int type, float x, float y, std::string& message) override;
    // Ends the component library's drag too, not just the palette's.
    void EndDesignerDrags() override;

    bool VisionLinkLive() const override;
    // Empty when the program has no plant link.
    std::optional<hmi::plant_link::StatusText> PlantLinkText() const override;
    bool DrawFlowNodePicker(HmiWidget& widget) override;

    const std::function<double()>& AnimationClock() const override;
    std::filesystem::path ChooseImageFile() override;

private:
    RuntimeHmi& hmi_;
};
