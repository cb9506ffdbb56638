#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "plant_link/plant_link_status_text.h"

struct HmiAlarmState;
struct HmiDevice;
struct HmiMacroStep;
struct HmiPage;
struct HmiTag;
struct HmiWidget;

namespace hmi {

class RecordIndex;
enum class ActionOutcome;

// What the runtime display needs from the rest of the program: the live tags and the operator's
// writes, widget actions and page navigation of the runtime, the designer's selection and drags,
// the vision link and the host's choosers.
class DisplayHost {
public:
    virtual ~DisplayHost() = default;

    // ---- Runtime: communication, access and the live tags ----
    // The instance is the editor's offline preview: no devices, no page events, every page open.
    virtual bool OfflinePreview() const = 0;
    virtual bool CommunicationRunning() const = 0;
    virtual bool HasRole(int role) const = 0;
    virtual const HmiTag* FindTagToRead(int tag_id) = 0;
    // The index of the tag list by id, for loading ahead what the page draws next.
    virtual const RecordIndex& TagIndex() const = 0;
    // The live state of an alarm rule; null before its first evaluation.
    virtual const HmiAlarmState* AlarmState(int rule_id) const = 0;
    // Releases of momentary outputs that failed and are written again once their device
    // answers: their outputs may still be on.
    virtual std::size_t OwedReleases() const = 0;

    // ---- Runtime: operator writes and widget actions ----
    // Sets the role the writes of the widget being drawn need; returns the one set before.
    virtual int ExchangeWriteRole(int role) = 0;
    virtual bool WriteTagValue(int tag_id, double value, bool momentary) = 0;
    virtual bool CommitNumericInput(HmiWidget& widget) = 0;
    virtual bool CommitTextInput(HmiWidget& widget) = 0;
    virtual const HmiDevice* WriteDeviceOf(const HmiTag* tag) = 0;
    virtual void ShowWidgetFeedback(HmiWidget& widget, const std::string& text, bool error) = 0;
    virtual void FollowOperatorWrite(const HmiWidget& widget, int tag_id, const std::string& value_text,
                                     bool release) = 0;
    virtual void RecordAction(std::string source, std::string text, int level) = 0;
    virtual ActionOutcome RunWidgetAction(HmiWidget& widget, bool pressed, bool released, bool commit) = 0;
    virtual bool RunNavigationButton(int widget_id) = 0;
    virtual bool RequestRunStartStop(HmiWidget& widget, bool start) = 0;
    virtual void SyncDirectAddressTags(HmiWidget& widget) = 0;

    // ---- Runtime: page navigation ----
    virtual bool CanOpenPage(const HmiPage& page) = 0;
    virtual bool RunPageEvent(const HmiPage& page, const HmiMacroStep& binding, const char* label) = 0;
    // The page a widget action asked for, taken: 0 when none.
    virtual int TakePendingPage() = 0;
    // The page whose enter action ran last (0: none yet), and the same for the popup.
    virtual int EnteredPage() const = 0;
    virtual void SetEnteredPage(int page_id) = 0;
    virtual int EnteredPopup() const = 0;
    virtual void SetEnteredPopup(int page_id) = 0;
    // The popup page a widget action opened (0: none) and whether its window shows.
    virtual int PopupPage() const = 0;
    virtual void SetPopupPage(int page_id) = 0;
    virtual bool PopupVisible() const = 0;
    virtual void SetPopupVisible(bool visible) = 0;
    // The operator must log in with a role that may open what was asked for.
    virtual void RequestLogin() = 0;

    // ---- Windows of other parts the display opens ----
    virtual void OpenAlarmHistory() = 0;
    virtual void OpenActionTrace() = 0;
    virtual void OpenCommDiagnostics() = 0;

    // ---- Editor ----
    virtual void DrawDesigner(bool& modified) = 0;
    virtual bool WidgetSelected(int widget_id) const = 0;
    virtual int PrimaryWidget() const = 0;
    virtual void ClearSelection() = 0;
    // The open flag of the offline preview's window.
    virtual bool PreviewWindowOpen() const = 0;
    virtual void SetPreviewWindowOpen(bool open) = 0;
    // The widget type dragged from the palette, or -1 when the pending drag is none or not the
    // palette's.
    virtual int PaletteDragType() const = 0;
    virtual bool DropPaletteWidget(int type, float x, float y, std::string& message) = 0;
    // Ends every pending drag of the designer's windows, placed or not.
    virtual void EndDesignerDrags() = 0;

    // ---- Vision ----
    virtual bool VisionLinkLive() const = 0;
    // ---- Plant link ----
    // What the ribbon says of the link to the plant's broker; nothing while no link runs.
    virtual std::optional<plant_link::StatusText> PlantLinkText() const = 0;
    // The flow and operator combos of a vision display; true when changed.
    virtual bool DrawFlowNodePicker(HmiWidget& widget) = 0;

    // ---- Host ----
    // The clock the page animates by; empty for the GUI clock.
    virtual const std::function<double()>& AnimationClock() const = 0;
    // A picture file chosen by the operator; empty when cancelled or when no chooser is installed.
    virtual std::filesystem::path ChooseImageFile() = 0;
};

}  // namespace hmi
