/*
 * Turns what was typed into a value box into one write request and reports the outcome on the
 * widget. Both commit functions resolve the write tag, compare its target with the one stored in
 * the widget, check the input and hand it to WriteTagValue or WriteTagText. Refusals before that
 * handover only set the input message; once a write was tried, its result also goes to the action
 * trace. A refused entry keeps its open flag.
 */
#include "runtime/value_input_commit.h"

#include <string>
#include <vector>

#include "comm/numeric_input.h"
#include "comm/string_register_codec.h"
#include "runtime/action_recording.h"
#include "runtime/operator_writes.h"
#include "runtime/runtime_tick.h"
#include "runtime/utf8_cut.h"
#include "runtime/value_writes.h"

namespace hmi {
namespace {

constexpr const char* kNotAccepted = "未接受写入，请检查权限、通信或配方占用。";
constexpr const char* kQueued = "写入已排队，等待 PLC 应答和读取反馈";
// Counted in bytes: 30 three-byte characters take 90 bytes and are cut to 21 characters, 63 bytes.
constexpr std::size_t kTracedTextBytes = 64;

// A typed text as the trace shows it, long ones cut.
std::string QuotedText(const std::string& text) {
    const std::string cut = CutUtf8(text, kTracedTextBytes);
    return "“" + cut + (cut.size() < text.size() ? "…”" : "”");
}

// An entry's write as a button's: the action trace notes it, accepted or not, and an accepted
// device write is followed to its completion.
void RecordEntryWrite(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget, int tag_id,
                      bool accepted, const std::string& value) {
    // A tag that cannot be found is named by its id, such as "#12".
    const HmiTag* tag = FindTagToRead(model, state, tag_id);
    const std::string name = tag != nullptr ? tag->name : std::string("#").append(std::to_string(tag_id));
    // The refused form quotes input_message, so callers must set that before they call here.
    const std::string text = accepted ? "输入 " + name + " ← " + value + "：" + kQueued
                                      : "输入 " + name + " ← " + value + " 未写入：" + widget.input_message;
    RecordAction(state, host, "控件 #" + std::to_string(widget.id), text, accepted ? 0 : 1);
    if (accepted) FollowOperatorWrite(model, state, widget, tag_id, value);
}

}  // namespace

// The source is tested before the device list is searched, so a device id left on an internal or
// vision tag is ignored.
HmiDevice* WriteDeviceOf(HmiProjectModel& model, RuntimeState& state, const HmiTag* tag) {
    if (tag == nullptr || tag->source != kHmiSourceDevice) return nullptr;
    return FindDevice(model, state, tag->device_id);
}

// The write goes out only for the tag, device and digit settings the entry was opened for.
bool CommitNumericInput(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget) {
    // With same_rw the box writes the tag it shows; otherwise it has a write tag of its own.
    const int tag_id = widget.same_rw ? widget.tag_id : widget.write_tag_id;
    HmiTag* tag = FindTag(model, state, tag_id);
    if (tag == nullptr || !tag->writable) {
        widget.input_message = "未绑定可写变量，未发送";
        return false;
    }
    const HmiDevice* device = WriteDeviceOf(model, state, tag);
    if (HmiWriteTarget(tag, device, widget.integer_digits, widget.decimal_digits) != widget.write_target) {
        widget.input_message = "地址或格式已改变，请取消后重新输入";
        return false;
    }
    double value = 0.0;
    if (!ValidateNumericInput(widget.edit_number, widget.integer_digits, widget.decimal_digits, tag->value_type, value,
                              widget.input_message))
        return false;
    if (!WriteTagValue(model, state, host, tag_id, value, false)) {
        // A refusal such as stopped communication leaves its reason in the tag's status; the
        // general text covers a missing tag or an empty status.
        const HmiTag* after = FindTag(model, state, tag_id);
        widget.input_message = after != nullptr && !after->status.empty() ? after->status : kNotAccepted;
        RecordEntryWrite(model, state, host, widget, tag_id, false, widget.edit_number);
        return false;
    }
    widget.input_open = widget.input_ready = false;
    RecordEntryWrite(model, state, host, widget, tag_id, true, widget.edit_number);
    return true;
}

bool CommitTextInput(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiWidget& widget) {
    const int tag_id = widget.same_rw ? widget.tag_id : widget.write_tag_id;
    HmiTag* tag = FindTag(model, state, tag_id);
    if (tag == nullptr || !tag->writable || tag->value_type != kHmiValueString) {
        widget.input_message = "未绑定可写文本变量，未发送";
        return false;
    }
    const HmiDevice* device = WriteDeviceOf(model, state, tag);
    // Text has no digit settings, so both counts are 0; the stored target matches only if it was
    // built the same way.
    if (HmiWriteTarget(tag, device, 0, 0) != widget.write_target) {
        widget.input_message = "地址或文本布局已改变，请取消后重新输入";
        return false;
    }
    // Cleared here because the encoding check below runs for Modbus devices only and would not
    // replace an older message for other tags.
    widget.input_message.clear();
    if (device != nullptr &&
        (device->transport == kHmiTransportModbusTcp || device->transport == kHmiTransportModbusRtu)) {
        std::vector<uint16_t> words;
        // A trial encoding: `words` is dropped and only the message counts, empty meaning the text
        // can be encoded. The write below passes the text itself.
        widget.input_message = EncodeStringRegisters(*tag, widget.edit_text, words);
        if (!widget.input_message.empty()) return false;
    }
    if (!WriteTagText(model, state, host, tag_id, widget.edit_text)) {
        const HmiTag* after = FindTag(model, state, tag_id);
        widget.input_message = after != nullptr && !after->status.empty() ? after->status : kNotAccepted;
        RecordEntryWrite(model, state, host, widget, tag_id, false, QuotedText(widget.edit_text));
        return false;
    }
    widget.input_open = widget.input_ready = false;
    RecordEntryWrite(model, state, host, widget, tag_id, true, QuotedText(widget.edit_text));
    return true;
}

}  // namespace hmi
