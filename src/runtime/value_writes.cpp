/*
 * Decides whether an operator's number or text may be written and where it goes: straight into the
 * tag in offline preview and for internal tags, to the host for vision parameters, to the I/O
 * engine's queue for device tags. Role and recipe transfer are checked before the tag's source
 * matters. A queued write leaves its command number in pending_writes under the tag id, and
 * refusals on the vision and device paths put their reason in the tag's status for callers to
 * show.
 */
#include "runtime/value_writes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "comm/field_write_approval.h"
#include "comm/io_engine.h"
#include "comm/io_records.h"
#include "model/logging/hmi_logger.h"
#include "model/records/widget_feedback.h"
#include "runtime/access_tick.h"
#include "runtime/action_recording.h"
#include "runtime/recipe_transfer.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"

namespace hmi {
namespace {

// In bytes, not characters; a text of exactly 4096 bytes still passes.
constexpr std::size_t kMaxWriteText = 4096;

void Log(HmiLogLevel level, const char* category, const std::string& text) {
    HmiLogger::Instance().Write(level, category, text);
}

}  // namespace

// A momentary write of zero is a release and has its own way through the checks: it skips the role
// test and stops a running recipe transfer instead of being refused by it, so that a button
// pressed earlier can still be let go. String tags are turned away first; their writes go through
// WriteTagText.
bool WriteTagValue(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, int tag_id, double value,
                   bool momentary) {
    if (const HmiTag* tag = FindTag(model, state, tag_id); tag != nullptr && tag->value_type == kHmiValueString)
        return false;
    TickAccess(state, host);
    const bool release = momentary && value == 0.0;
    // The configured role is forced into 1..3: a stored 0 counts as 1, a 7 as 3.
    if (!release && !state.access_session.HasRole(std::clamp(state.write_role, 1, 3))) {
        Log(HmiLogLevel::Warn, "HMI-Access", "write_denied tag=" + std::to_string(tag_id));
        state.login_prompt_requested = true;
        return false;
    }
    if (state.recipe_transfer.InProgress()) {
        if (!release) return false;
        // Only a release gets this far; once the transfer is told to stop, the zero still has to
        // pass the remaining checks.
        state.recipe_transfer.StopTransfer();
    }
    HmiTag* tag = FindTag(model, state, tag_id);
    if (state.offline_preview) {
        // In preview the value is placed in the tag whatever its source, and neither the host nor
        // the engine is called.
        if (tag == nullptr || !tag->writable || !std::isfinite(value)) return false;
        tag->value = value;
        tag->valid = true;
        tag->status = "离线模拟";
        return true;
    }
    if (tag == nullptr || !tag->writable) return false;
    switch (tag->source) {
    case kHmiSourceInternal: tag->value = value; return true;
    case kHmiSourceVisionParameter:
        // Stored and Sent both count as accepted, but only Stored changes the tag's value here;
        // after Sent the old value stays and the status says that confirmation is awaited.
        switch (host.WriteVisionParameter(tag->address, value)) {
        case RuntimeHost::VisionWrite::Stored: tag->value = value; return true;
        case RuntimeHost::VisionWrite::NotConnected: tag->status = "参数未连接，写入未发送"; return false;
        case RuntimeHost::VisionWrite::Sent: tag->status = "等待视觉参数写入确认"; return true;
        case RuntimeHost::VisionWrite::NotSent: tag->status = "视觉参数写入未接收"; return false;
        }
        return false;
    case kHmiSourceDevice: break;
    default: return false;
    }
    // An empty text means the write may go on; any other text is the reason, used for both status
    // and log.
    const std::string refusal = CheckPlcWriteLock(model.devices, *tag);
    if (!refusal.empty()) {
        tag->status = refusal;
        Log(HmiLogLevel::Warn, "HMI-Write", refusal + " tag=" + std::to_string(tag_id));
        return false;
    }
    IoEngine* engine = host.Engine();
    if (!state.communication_on || engine == nullptr) {
        tag->status = "通信已停止，命令未执行";
        return false;
    }
    ConfigureIoEngine(model, *engine);
    std::string error;
    const std::uint64_t command = engine->QueueWrite(tag_id, value, error, momentary);
    // Configure may not touch the list, but the tag is looked up again rather than trusted.
    tag = FindTag(model, state, tag_id);
    // Command number 0 means the engine refused the write, with the reason in `error`.
    if (command == 0) {
        if (tag != nullptr) tag->status = error;
        Log(HmiLogLevel::Warn, "HMI-Write", error);
        return false;
    }
    // One entry per tag: if command 7 and then 8 are queued for the same tag, 8 remains here.
    state.pending_writes[tag_id] = command;
    if (tag != nullptr) tag->status = "写入已排队 #" + std::to_string(command);
    return true;
}

// Text has no release, so the role test and the recipe block apply to every call, offline preview
// included.
bool WriteTagText(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, int tag_id, const std::string& text) {
    TickAccess(state, host);
    if (!state.access_session.HasRole(std::clamp(state.write_role, 1, 3)) || state.recipe_transfer.InProgress() ||
        text.size() > kMaxWriteText)
        return false;
    HmiTag* tag = FindTag(model, state, tag_id);
    if (tag == nullptr || !tag->writable || tag->value_type != kHmiValueString) return false;
    if (state.offline_preview || tag->source == kHmiSourceInternal) {
        tag->text_value = text;
        tag->valid = true;
        return true;
    }
    if (tag->source == kHmiSourceVisionParameter) {
        if (host.VisionTextParameterReady(tag->address)) {
            const bool sent = host.WriteVisionText(tag->address, text);
            tag->status = sent ? "等待视觉参数确认" : "视觉参数未发送";
            return sent;
        }
        tag->status = "视觉文本参数未连接或类型不符";
        return false;
    }
    IoEngine* engine = host.Engine();
    if (tag->source != kHmiSourceDevice || !state.communication_on || engine == nullptr) {
        tag->status = "通信已停止或数据源不支持字符串";
        return false;
    }
    const std::string refusal = CheckPlcWriteLock(model.devices, *tag);
    if (!refusal.empty()) {
        tag->status = refusal;
        Log(HmiLogLevel::Warn, "HMI-Write", refusal + " tag=" + std::to_string(tag_id));
        return false;
    }
    ConfigureIoEngine(model, *engine);
    std::string error;
    // The number is only a placeholder; the text travels through the pointer in the last argument.
    const std::uint64_t command = engine->QueueWrite(tag_id, 0.0, error, false, &text);
    tag = FindTag(model, state, tag_id);
    if (command == 0) {
        if (tag != nullptr) tag->status = error;
        return false;
    }
    state.pending_writes[tag_id] = command;
    if (tag != nullptr) tag->status = "字符串写入已排队 #" + std::to_string(command);
    return true;
}

void ShowWidgetFeedback(RuntimeState& state, RuntimeHost& host, HmiWidget& widget, const std::string& text, bool error,
                        const std::string& written) {
    SetWidgetFeedback(widget, text, !error, kWidgetFeedbackMs);
    Log(error ? HmiLogLevel::Warn : HmiLogLevel::Info, "HMI-Event", text + " widget=" + std::to_string(widget.id));
    // Id 0 belongs to widgets such as the temporary ones RunMacro builds for its steps; the trace
    // then shows the name, which holds the macro and step number.
    const std::string source = widget.id != 0 ? "控件 #" + std::to_string(widget.id) : widget.name;
    RecordAction(state, host, source, written.empty() ? text : text + "（" + written + "）", error ? 1 : 0);
}

void LogMomentaryRelease(const WriteCompletion& completion) {
    // An empty error means the device acknowledged the write, which does not prove that the output
    // itself went off; the log text says so.
    if (completion.error.empty()) {
        Log(HmiLogLevel::Info, "HMI-Release",
            "tag=" + std::to_string(completion.tag_id) + " momentary release ACK (not physical feedback)");
    } else {
        Log(HmiLogLevel::Error, "HMI-Release",
            "tag=" + std::to_string(completion.tag_id) + " release failed: " + completion.error);
    }
}

}  // namespace hmi
