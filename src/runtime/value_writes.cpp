#include <algorithm>
#include <cmath>
#include <string>

#include "app/runtime_hmi.h"
#include "vision/vision_state.h"
#include "runtime/runtime_state.h"
#include "comm/field_write_approval.h"
#include "model/logging/hmi_logger.h"
#include "platform/monotonic_clock.h"
#include "comm/io_engine.h"
#include "comm/io_records.h"
#include "runtime/recipe_transfer.h"

namespace {

constexpr std::size_t kMaxWriteText = 4096;
constexpr std::uint64_t kFeedbackMs = 5000;

void Log(HmiLogLevel level, const char* category, const std::string& text) {
    HmiLogger::Instance().Write(level, category, text);
}

bool KeyValid(const std::map<std::string, bool>& valid, const std::string& key) {
    const auto it = valid.find(key);
    return it != valid.end() && it->second;
}

}  // namespace

bool RuntimeHmi::WriteTagValue(int tag_id, double value, bool momentary) {
    if (const HmiTag* tag = FindTag(tag_id); tag != nullptr && tag->value_type == kHmiValueString) return false;
    TickAccess();
    const bool release = momentary && value == 0.0;
    if (!release && !runtime_state->access_session.HasRole(std::clamp(runtime_state->write_role, 1, 3))) {
        Log(HmiLogLevel::Warn, "HMI-Access", "write_denied tag=" + std::to_string(tag_id));
        runtime_state->login_prompt_requested = true;
        return false;
    }
    if (runtime_state->recipe_transfer.InProgress()) {
        if (!release) return false;
        runtime_state->recipe_transfer.StopTransfer();
    }
    HmiTag* tag = FindTag(tag_id);
    if (runtime_state->offline_preview) {
        if (tag == nullptr || !tag->writable || !std::isfinite(value)) return false;
        tag->value = value;
        tag->valid = true;
        tag->status = "离线模拟";
        return true;
    }
    if (tag == nullptr || !tag->writable) return false;
    switch (tag->source) {
    case kHmiSourceInternal:
        tag->value = value;
        return true;
    case kHmiSourceVisionParameter: {
        if (!vision_state->vision_write_value) {
            vision_state->vision_parameter_values[tag->address] = value;
            tag->value = value;
            return true;
        }
        if (!vision_state->vision_parameter_values.contains(tag->address) || !KeyValid(vision_state->vision_value_valid, tag->address)) {
            tag->status = "参数未连接，写入未发送";
            return false;
        }
        const bool sent = vision_state->vision_write_value(tag->address, value);
        tag->status = sent ? "等待视觉参数写入确认" : "视觉参数写入未接收";
        return sent;
    }
    case kHmiSourceDevice:
        break;
    default:
        return false;
    }
    const std::string refusal = hmi::CheckPlcWriteLock(devices, *tag);
    if (!refusal.empty()) {
        tag->status = refusal;
        Log(HmiLogLevel::Warn, "HMI-Write", refusal + " tag=" + std::to_string(tag_id));
        return false;
    }
    if (!runtime_state->communication_on || !io_engine) {
        tag->status = "通信已停止，命令未执行";
        return false;
    }
    ConfigureIoEngine();
    std::string error;
    const std::uint64_t command = io_engine->QueueWrite(tag_id, value, error, momentary);
    // Configure may not touch the list, but the tag is looked up again rather than trusted.
    tag = FindTag(tag_id);
    if (command == 0) {
        if (tag != nullptr) tag->status = error;
        Log(HmiLogLevel::Warn, "HMI-Write", error);
        return false;
    }
    runtime_state->pending_writes[tag_id] = command;
    if (tag != nullptr) tag->status = "写入已排队 #" + std::to_string(command);
    return true;
}

bool RuntimeHmi::WriteTagText(int tag_id, const std::string& text) {
    TickAccess();
    if (!runtime_state->access_session.HasRole(std::clamp(runtime_state->write_role, 1, 3)) || runtime_state->recipe_transfer.InProgress() ||
        text.size() > kMaxWriteText)
        return false;
    HmiTag* tag = FindTag(tag_id);
    if (tag == nullptr || !tag->writable || tag->value_type != kHmiValueString) return false;
    if (runtime_state->offline_preview || tag->source == kHmiSourceInternal) {
        tag->text_value = text;
        tag->valid = true;
        return true;
    }
    if (tag->source == kHmiSourceVisionParameter) {
        const auto entry = vision_state->vision_values.find(tag->address);
        if (vision_state->vision_write_text && entry != vision_state->vision_values.end() && entry->second.value_kind != 0 &&
            KeyValid(vision_state->vision_value_valid, tag->address)) {
            const bool sent = vision_state->vision_write_text(tag->address, text);
            tag->status = sent ? "等待视觉参数确认" : "视觉参数未发送";
            return sent;
        }
        tag->status = "视觉文本参数未连接或类型不符";
        return false;
    }
    if (tag->source != kHmiSourceDevice || !runtime_state->communication_on || !io_engine) {
        tag->status = "通信已停止或数据源不支持字符串";
        return false;
    }
    const std::string refusal = hmi::CheckPlcWriteLock(devices, *tag);
    if (!refusal.empty()) {
        tag->status = refusal;
        Log(HmiLogLevel::Warn, "HMI-Write", refusal + " tag=" + std::to_string(tag_id));
        return false;
    }
    ConfigureIoEngine();
    std::string error;
    const std::uint64_t command = io_engine->QueueWrite(tag_id, 0.0, error, false, &text);
    tag = FindTag(tag_id);
    if (command == 0) {
        if (tag != nullptr) tag->status = error;
        return false;
    }
    runtime_state->pending_writes[tag_id] = command;
    if (tag != nullptr) tag->status = "字符串写入已排队 #" + std::to_string(command);
    return true;
}

void RuntimeHmi::ShowWidgetFeedback(HmiWidget& widget, const std::string& text, bool error) {
    widget.feedback_text = text;
    widget.feedback_until_ms = static_cast<std::int64_t>(hmi::platform::MonotonicMilliseconds() + kFeedbackMs);
    Log(error ? HmiLogLevel::Warn : HmiLogLevel::Info, "HMI-Event", text + " widget=" + std::to_string(widget.id));
    RecordAction(widget.id != 0 ? "控件 #" + std::to_string(widget.id) : widget.name, text, error ? 1 : 0);
}

void RuntimeHmi::OnMomentaryRelease(const hmi::WriteCompletion& completion) {
    if (completion.error.empty()) {
        Log(HmiLogLevel::Info, "HMI-Release",
            "tag=" + std::to_string(completion.tag_id) + " momentary release ACK (not physical feedback)");
    } else {
        Log(HmiLogLevel::Error, "HMI-Release",
            "tag=" + std::to_string(completion.tag_id) + " release failed: " + completion.error);
    }
}
