/*
 * Tells the operator how a widget's write went, and writes the releases that held momentary
 * buttons still owe. Presses and open entries are tracked in the display state by widget and tag
 * id, so a release can be written after its widget has gone. EndPageFrame settles the unmarked
 * ones, ReleaseHeldButtons all presses at once. Both go through ReleaseOwed, which shows the
 * outcome on the widget, if it still exists, and records it as an action.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "comm/io_records.h"
#include "display/display_host.h"
#include "display/display_state.h"
#include "display/runtime_display.h"
#include "display/runtime_page_parts.h"
#include "display/undrawn_widgets.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "model/records/widget_feedback.h"
#include "runtime/operator_writes.h"

namespace hmi {
namespace {

constexpr std::int64_t kWriteFeedbackMs = 8000;
constexpr const char* kQueued = "写入已排队，等待 PLC 应答和读取反馈";

HmiWidget* FindWidget(HmiProjectModel& model, int id) {
    return model.widgets.FindIf([id](const HmiWidget& widget) { return widget.id == id; });
}

std::string Source(int widget_id) { return "控件 #" + std::to_string(widget_id); }

// The release a held momentary widget owes, written now; its widget may be gone from the model.
// After the lanes stopped, a device output's release is the one its lane wrote, if any.
void ReleaseOwed(HmiProjectModel& model, DisplayHost& host, const UndrawnWidgets::Watched& held, const char* reason,
                 std::vector<WriteCompletion>* lane_releases) {
    const HmiTag* tag = host.FindTagToRead(held.tag_id);
    std::string text;
    int level = 0;
    bool accepted = true;
    // Only device tags are settled from the lane's list; for other sources the release is still
    // written through the host below.
    if (lane_releases != nullptr && tag != nullptr && tag->source == kHmiSourceDevice) {
        const auto lane_release = std::find_if(lane_releases->begin(), lane_releases->end(),
                                               [&](const WriteCompletion& c) { return c.tag_id == held.tag_id; });
        if (lane_release == lane_releases->end()) {
            // A lane holds every press it carried out until a release is confirmed. Nothing was
            // written, so there is no write whose reception to note.
            text = "通信通道没有此输出的按下待松开，未写出松开值";
            accepted = false;
        } else {
            text = LaneReleaseText(*lane_release);
            level = lane_release->error.empty() ? 0 : 2;
            // Each completion is used up once, so two held presses on the same tag cannot both
            // claim it. The caller's list shrinks accordingly.
            lane_releases->erase(lane_release);
        }
    } else {
        const bool queued = host.WriteTagValue(held.tag_id, 0.0, true);
        if (HmiWidget* widget = FindWidget(model, held.widget_id)) {
            // This call sets the feedback and records the action itself, so returning here avoids
            // a second record for the same release.
            ReportWidgetWrite(host, *widget, held.tag_id, queued, 0.0, true, reason);
            return;
        }
        // Looked up again so that the status shown is the one after the write attempt.
        tag = host.FindTagToRead(held.tag_id);
        text = queued ? kQueued : tag != nullptr && !tag->status.empty() ? tag->status : "松开写入未接受";
        level = queued ? 0 : 1;
    }
    text = std::string("松开（") + reason + "）：" + text;
    // A release the lane never owed has level 0 but `accepted` false: it is recorded at level 0,
    // yet not shown as a success.
    if (HmiWidget* widget = FindWidget(model, held.widget_id))
        SetWidgetFeedback(*widget, text, accepted && level == 0, kWriteFeedbackMs);
    host.RecordAction(Source(held.widget_id), text, level);
}

}  // namespace

// Shows the result on the widget, records it, and follows the write only if it was queued. A
// refused write shows the tag's status, or a general hint when that is empty or the tag is
// missing. A non-null `release_reason` marks the write as a release.
void ReportWidgetWrite(DisplayHost& host, HmiWidget& widget, int tag_id, bool queued, double value, bool momentary,
                       const char* release_reason) {
    const HmiTag* tag = host.FindTagToRead(tag_id);
    std::string text = kQueued;
    if (!queued) text = tag != nullptr && !tag->status.empty() ? tag->status : "写入未接受：请检查权限、地址或通信";
    if (release_reason != nullptr) text = std::string("松开（") + release_reason + "）：" + text;
    SetWidgetFeedback(widget, text, queued, kWriteFeedbackMs);
    // The trace names what was written, so a press and its release read apart.
    const std::string value_text = WrittenValueText(value);
    const std::string written = (tag != nullptr ? tag->name : "变量 #" + std::to_string(tag_id)) + " ← " + value_text;
    host.RecordAction(Source(widget.id), written + "：" + text, queued ? 0 : 1);
    // The last argument is true for a momentary release only: a momentary 1.0 is a press, and a
    // plain write of 0.0 is an ordinary value.
    if (queued) host.FollowOperatorWrite(widget, tag_id, value_text, momentary && value == 0.0);
}

// The null list makes each release an actual write through the host. An entry whose widget is gone
// needs nothing more, as its input flags went with it.
void EndPageFrame(HmiProjectModel& model, DisplayState& display, DisplayHost& host) {
    for (const UndrawnWidgets::Watched& held : display.held_presses.TakeUnmarked())
        ReleaseOwed(model, host, held, "控件已不再显示", nullptr);
    for (const UndrawnWidgets::Watched& entry : display.open_entries.TakeUnmarked()) {
        if (HmiWidget* widget = FindWidget(model, entry.widget_id); widget != nullptr && widget->input_open)
            widget->input_open = widget->input_ready = false;
    }
}

// With a null `lane_releases` each release is written through the host; otherwise device tags take
// theirs from that list, and entries no held press matches stay in it.
void ReleaseHeldButtons(HmiProjectModel& model, DisplayState& display, DisplayHost& host, const char* reason,
                        std::vector<WriteCompletion>* lane_releases) {
    for (const UndrawnWidgets::Watched& held : display.held_presses.TakeAll())
        ReleaseOwed(model, host, held, reason, lane_releases);
}

}  // namespace hmi
