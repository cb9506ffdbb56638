#include <algorithm>
#include <cstdio>
#include <string>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "platform/monotonic_clock.h"
#include "runtime/operator_writes.h"
#include "runtime/write_failure_text.h"
#include "comm/io_records.h"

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

HmiWidget* FindWidget(RuntimeHmi& hmi, int id) {
    if (id == 0) return nullptr;
    return hmi.widgets.FindIf([id](const HmiWidget& widget) { return widget.id == id; });
}

// The outcome on the widget's feedback and, for a failure, in the action trace as an error.
void Report(RuntimeHmi& hmi, const hmi::RuntimeState::FollowedWrite& write, const std::string& text, bool failed) {
    if (HmiWidget* widget = FindWidget(hmi, write.widget_id)) {
        widget->feedback_text = text;
        widget->feedback_until_ms =
            static_cast<std::int64_t>(hmi::platform::MonotonicMilliseconds()) + kOutcomeFeedbackMs;
    }
    if (failed) hmi.RecordAction(write.source, text, 2);
}

}  // namespace

void RuntimeHmi::FollowOperatorWrite(const HmiWidget& widget, int tag_id, const std::string& value_text) {
    const HmiTag* tag = FindTagToRead(tag_id);
    const auto pending = runtime_state->pending_writes.find(tag_id);
    if (tag == nullptr || tag->source != kHmiSourceDevice || pending == runtime_state->pending_writes.end()) return;
    const HmiDevice* device = FindDevice(tag->device_id);
    hmi::RuntimeState::FollowedWrite write;
    write.widget_id = widget.id;
    write.source = widget.id != 0 ? "控件 #" + std::to_string(widget.id) : widget.name;
    write.what = tag->name + " ← " + value_text + "（设备 " + (device != nullptr ? device->name : "未知") + "）";
    write.limit_ms = WriteLimitMs(device);
    write.deadline_ns = hmi::SteadyNowNs() + write.limit_ms * kNsPerMs;
    runtime_state->followed_writes[pending->second] = std::move(write);
}

namespace hmi {

std::string WrittenValueText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.8g", value);
    return text;
}

void ReportFollowedCompletion(RuntimeHmi& hmi, const WriteCompletion& completion) {
    const auto it = hmi.runtime_state->followed_writes.find(completion.command_id);
    if (completion.command_id == 0 || it == hmi.runtime_state->followed_writes.end()) return;
    const hmi::RuntimeState::FollowedWrite write = std::move(it->second);
    hmi.runtime_state->followed_writes.erase(it);
    if (completion.error.empty()) {
        Report(hmi, write, "PLC 已应答写入：" + write.what + "，等待读取反馈", false);
        return;
    }
    Report(hmi, write, "写入失败：" + write.what + "，原因：" + WriteFailureReason(completion.error) + "。" + kNotReplayed,
           true);
}

void ReportOverdueWrites(RuntimeHmi& hmi, std::int64_t now_ns) {
    for (auto it = hmi.runtime_state->followed_writes.begin(); it != hmi.runtime_state->followed_writes.end();) {
        if (now_ns < it->second.deadline_ns) {
            ++it;
            continue;
        }
        const hmi::RuntimeState::FollowedWrite write = std::move(it->second);
        it = hmi.runtime_state->followed_writes.erase(it);
        Report(hmi, write,
               "写入失败：" + write.what + "，原因：" + std::to_string(write.limit_ms) +
                   " ms 内未收到 PLC 应答，结果未知。" + kNotReplayed,
               true);
    }
}

void ReportUnansweredWrites(RuntimeHmi& hmi, const char* reason) {
    for (const auto& entry : hmi.runtime_state->followed_writes)
        Report(hmi, entry.second,
               "写入未确认：" + entry.second.what + "，原因：" + reason + "，未收到 PLC 应答，结果未知。" + kNotReplayed,
               true);
    hmi.runtime_state->followed_writes.clear();
}

}  // namespace hmi
