/*
 * Reads tags from parsed project nodes and appends the accepted ones to a list. ReadTags gives
 * each record a fresh HmiTag, ReadTag fills it and then checks its value-change event, and a
 * refusal sets `error`. Tags appended before a refused one stay in the list, so the caller has to
 * discard them if it wants all or nothing.
 */
#include <cmath>

#include "model/project_file/block_readers.h"
#include "model/project_file/reading_support.h"
#include "model/project_file/record_readers.h"
#include "model/records/tag_reading_reset.h"

using project_reading::ForEachRecord;

namespace {

bool ReadTag(const FileNode& n, HmiTag& t) {
    ReadAlways(n["id"], t.id);
    ReadIfPresent(n["opc_array_index"], t.opc_array_index);
    ReadAlways(n["text_value"], t.text_value);
    ReadAlways(n["name"], t.name);
    ReadAlways(n["source"], t.source);
    ReadAlways(n["device_id"], t.device_id);
    ReadAlways(n["address"], t.address);
    ReadAlways(n["symbol_path"], t.symbol_path);
    ReadAlways(n["group"], t.group);
    ReadAlways(n["comment"], t.comment);
    ReadAlways(n["symbolic"], t.symbolic);
    ReadAlways(n["imported"], t.imported);
    ReadAlways(n["function"], t.function);
    ReadAlways(n["value_type"], t.value_type);
    ReadAlways(n["writable"], t.writable);
    ReadAlways(n["word_order"], t.word_order);
    ReadIfPresent(n["string_registers"], t.string_registers);
    ReadIfPresent(n["string_byte_order"], t.string_byte_order);
    ReadIfPresent(n["string_encoding"], t.string_encoding);
    ReadIfPresent(n["string_null_terminated"], t.string_null_terminated);
    ReadAlways(n["scale"], t.scale);
    ReadAlways(n["offset"], t.offset);
    ReadFullBindingKeys(n, "on_change", t.on_change);
    ReadIfPresent(n["on_change_delta"], t.on_change_delta);
    // Checked after the whole binding and its delta are read. isfinite is needed next to the sign
    // test, because NaN < 0.0 is false and would pass; a delta of 0 is accepted.
    if (!IsValidEventBinding(t.on_change) || !std::isfinite(t.on_change_delta) || t.on_change_delta < 0.0) {
        return false;
    }
    // Reached only by a tag that passed the check.
    ForgetTagReading(t);
    return true;
}

}  // namespace

bool ReadTags(const FileNode& node, std::vector<HmiTag>& tags, std::string& error) {
    project_reading::ReserveMore(tags, node.size());
    return ForEachRecord(node, [&](const FileNode& element) {
        HmiTag tag;
        if (!ReadTag(element, tag)) {
            error = "变量值变化事件参数无效";
            return false;
        }
        // The tag is appended only after ReadTag accepted it, so a half-read one never enters the
        // list.
        tags.push_back(std::move(tag));
        return true;
    });
}
