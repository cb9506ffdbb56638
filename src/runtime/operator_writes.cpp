#include "runtime/operator_writes.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "comm/io_records.h"
#include "comm/steady_time.h"
#include "platform/monotonic_clock.h"
#include "runtime/action_recording.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"
#include "runtime/write_failure_text.h"

namespace hmi {
namespace {

constexpr int kQueueAgeMinMs = 250;
constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kOutcomeFeedbackMs = 8000;
constexpr const char* kNotReplayed = "未重发，请核对现场状态后再操作。";

// How long a write may take: its wait in the lane's queue, after which the lane cancels it, and
// one transaction, each bounded by the device's time-out.
int WriteLimitMs(const HmiDevice* device) {
    const int timeout = device != nullptr ? device->timeout_ms : 0;
    return 2 * std::max(timeout, kQueueAgeMinMs);
}

HmiWidget* FindWidget(HmiProjectModel& model, int id) {
    if (id == 0) return nullptr;
    return model.widgets.FindIf([id](const HmiWidget& widget) { return widget.id == id; });
}

// The outcome on the widget's feedback and, for a failure, in the action trace as an error.
void Report(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const RuntimeState::FollowedWrite& write,
            const std::string& text, bool failed) {
    if (HmiWidget* widget = FindWidget(model, write.widget_id)) {
        widget->feedback_text = text;
        widget->feedback_until_ms = static_cast<std::int64_t>(platform::MonotonicMilliseconds()) + kOutcomeFeedbackMs;
    }
    if (failed) RecordAction(state, host, write.source, text, 2);
}

}  // namespace

void FollowOperatorWrite(HmiProjectModel& model, RuntimeState& state, const HmiWidget& widget, int tag_id,
                         const std::string& value_text) {
    const HmiTag* tag = FindTagToRead(model, state, tag_id);
    const auto pending = state.pending_writes.find(tag_id);
    if (tag == nullptr || tag->source != kHmiSourceDevice || pending == state.pending_writes.end()) return;
    const HmiDevice* device = FindDevice(model, state, tag->device_id);
    RuntimeState::FollowedWrite write;
    write.widget_id = widget.id;
    write.source = widget.id != 0 ? "控件 #" + std::to_string(widget.id) : widget.name;
    write.what = tag->name + " ← " + value_text + "（设备 " + (device != nullptr ? device->name : "未知") + "）";
    write.limit_ms = WriteLimitMs(device);
    write.deadline_ns = SteadyNowNs() + write.limit_ms * kNsPerMs;
    state.followed_writes[pending->second] = std::move(write);
}

std::string WrittenValueText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.8g", value);
    return text;
}

void ReportFollowedCompletion(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                              const WriteCompletion& completion) {
    const auto it = state.followed_writes.find(completion.command_id);
    if (completion.command_id == 0 || it == state.followed_writes.end()) return;
    const RuntimeState::FollowedWrite write = std::move(it->second);
    state.followed_writes.erase(it);
    if (completion.error.empty()) {
        Report(model, state, host, write, "PLC 已应答写入：" + write.what + "，等待读取反馈", false);
        return;
    }
    Report(model, state, host, write,
           "写入失败：" + write.what + "，原因：" + WriteFailureReason(completion.error) + "。" + kNotReplayed, true);
}

void ReportOverdueWrites(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, std::int64_t now_ns) {
    for (auto it = state.followed_writes.begin(); it != state.followed_writes.end();) {
        if (now_ns < it->second.deadline_ns) {
            ++it;
            continue;
        }
        const RuntimeState::FollowedWrite write = std::move(it->second);
        it = state.followed_writes.erase(it);
        Report(model, state, host, write,
               "写入失败：" + write.what + "，原因：" + std::to_string(write.limit_ms) +
                   " ms 内未收到 PLC 应答，结果未知。" + kNotReplayed,
               true);
    }
}

void ReportUnansweredWrites(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const char* reason) {
    for (const auto& entry : state.followed_writes)
        Report(
            model, state, host, entry.second,
            "写入未确认：" + entry.second.what + "，原因：" + reason + "，未收到 PLC 应答，结果未知。" + kNotReplayed,
            true);
    state.followed_writes.clear();
}

}  // namespace hmi
