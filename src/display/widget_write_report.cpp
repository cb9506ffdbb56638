#include <string>

#include "display/display_host.h"
#include "display/display_state.h"
#include "display/runtime_display.h"
#include "display/runtime_page_parts.h"
#include "display/undrawn_widgets.h"
#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "platform/monotonic_clock.h"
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
void ReleaseOwed(HmiProjectModel& model, DisplayHost& host, const UndrawnWidgets::Watched& held, const char* reason,
                 bool lanes_stopped) {
    const HmiTag* tag = host.FindTagToRead(held.tag_id);
    std::string text;
    bool queued = true;
    if (lanes_stopped && tag != nullptr && tag->source == kHmiSourceDevice) {
        text = "通信通道停止时已写出松开值 0";
    } else {
        queued = host.WriteTagValue(held.tag_id, 0.0, true);
        if (HmiWidget* widget = FindWidget(model, held.widget_id)) {
            ReportWidgetWrite(host, *widget, held.tag_id, queued, 0.0, reason);
            return;
        }
        tag = host.FindTagToRead(held.tag_id);
        text = queued ? kQueued : tag != nullptr && !tag->status.empty() ? tag->status : "松开写入未接受";
    }
    text = std::string("松开（") + reason + "）：" + text;
    if (HmiWidget* widget = FindWidget(model, held.widget_id)) {
        widget->feedback_text = text;
        widget->feedback_until_ms = static_cast<std::int64_t>(platform::MonotonicMilliseconds()) + kWriteFeedbackMs;
    }
    host.RecordAction(Source(held.widget_id), text, queued ? 0 : 1);
}

}  // namespace

void ReportWidgetWrite(DisplayHost& host, HmiWidget& widget, int tag_id, bool queued, double value,
                       const char* release_reason) {
    std::string text = kQueued;
    if (!queued) {
        const HmiTag* tag = host.FindTagToRead(tag_id);
        text = tag != nullptr && !tag->status.empty() ? tag->status : "写入未接受：请检查权限、地址或通信";
    }
    if (release_reason != nullptr) text = std::string("松开（") + release_reason + "）：" + text;
    widget.feedback_text = text;
    widget.feedback_until_ms = static_cast<std::int64_t>(platform::MonotonicMilliseconds()) + kWriteFeedbackMs;
    host.RecordAction(Source(widget.id), text, queued ? 0 : 1);
    if (queued) host.FollowOperatorWrite(widget, tag_id, WrittenValueText(value));
}

void EndPageFrame(HmiProjectModel& model, DisplayState& display, DisplayHost& host) {
    for (const UndrawnWidgets::Watched& held : display.held_presses.TakeUndrawn())
        ReleaseOwed(model, host, held, "控件已不再显示", false);
    for (const UndrawnWidgets::Watched& entry : display.open_entries.TakeUndrawn()) {
        if (HmiWidget* widget = FindWidget(model, entry.widget_id); widget != nullptr && widget->input_open)
            widget->input_open = widget->input_ready = false;
    }
}

void ReleaseHeldButtons(HmiProjectModel& model, DisplayState& display, DisplayHost& host, const char* reason,
                        bool lanes_stopped) {
    for (const UndrawnWidgets::Watched& held : display.held_presses.TakeAll())
        ReleaseOwed(model, host, held, reason, lanes_stopped);
}

}  // namespace hmi
