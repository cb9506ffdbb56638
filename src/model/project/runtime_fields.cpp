/*
 * Copies run-time state between two records of one type, field by field, and leaves the target's
 * other fields as they are. The overloads share one name so that CopyRuntimeFieldsById can serve
 * devices, tags, widgets and alarm rules alike; it pairs records by id, which nothing here checks.
 */
#include "model/project/runtime_fields.h"

void CopyRuntimeFields(const HmiDevice& from, HmiDevice& to) {
    to.status_text = from.status_text;
    to.online = from.online;
}

void CopyRuntimeFields(const HmiTag& from, HmiTag& to) {
    to.value = from.value;
    to.valid = from.valid;
    to.status = from.status;
    to.failures = from.failures;
    to.updated_ns = from.updated_ns;
    to.read_elapsed_ms = from.read_elapsed_ms;
    to.write_elapsed_ms = from.write_elapsed_ms;
    to.last_command_id = from.last_command_id;
}

// The texts a running page leaves on a widget; the input popup's own state only changes in
// runtime frames, where no edit is open.
void CopyRuntimeFields(const HmiWidget& from, HmiWidget& to) {
    to.input_message = from.input_message;
    to.feedback_text = from.feedback_text;
    to.feedback_until_ms = from.feedback_until_ms;
    to.feedback_accepted = from.feedback_accepted;
}

void CopyRuntimeFields(const HmiAlarmRule& from, HmiAlarmRule& to) { to.active = from.active; }

// A difference in text_value alone makes this false, although the tag copy above does not carry
// that field.
bool SameRuntimeFields(const HmiTag& a, const HmiTag& b) {
    return a.text_value == b.text_value && a.value == b.value && a.valid == b.valid && a.status == b.status &&
           a.failures == b.failures && a.updated_ns == b.updated_ns && a.read_elapsed_ms == b.read_elapsed_ms &&
           a.write_elapsed_ms == b.write_elapsed_ms && a.last_command_id == b.last_command_id;
}
