/*
 * Carries vision values from a snapshot into the project's tags. FillVisionMaps rebuilds the maps,
 * then RefreshVisionTags looks up each tag's address in them, visiting only positions collected by
 * FindVisionTags. A tag's status text is shared between the invalid marks set there and the
 * messages of ShowVisionCommandResult.
 */
#include "vision/vision_tag_values.h"

#include "model/records/enumerations.h"

namespace {

// Texts with which the runtime marks a vision tag that has no usable value; a tag that becomes
// valid again must not keep any of them.
bool IsVisionInvalidText(const std::string& status) {
    return status == kHmiVisionTagInvalidText || status == "视觉数据失效或参数类型不符" ||
           status == "算子参数无效或已断开";
}

bool IsVisionTag(const HmiTag& tag) {
    return tag.source == kHmiSourceVisionResult || tag.source == kHmiSourceVisionParameter;
}

}  // namespace

void FillVisionMaps(const HmiVisionSnapshot& snapshot, bool bound, HmiVisionValueMaps maps) {
    // Cleared first, so a key missing from the new snapshot disappears and its tags turn invalid.
    maps.results.clear();
    maps.parameters.clear();
    maps.valid.clear();
    maps.values.clear();
    for (const HmiVisionValue& value : snapshot.values) {
        maps.values[value.key] = value;
        (value.writable ? maps.parameters : maps.results)[value.key] = value.value;
        maps.valid[value.key] = bound && value.valid;
    }
}

void RefreshVisionTags(const HmiVisionValueMaps& maps, bool fresh, std::int64_t now_ns, RecordList<HmiTag>& tags,
                       const std::vector<std::size_t>& positions, std::unordered_map<int, std::int64_t>& sample_times,
                       HmiRecipeTransfer& transfer) {
    const auto refresh = [&](HmiTag& tag) {
        const auto flag = maps.valid.find(tag.address);
        bool valid = flag != maps.valid.end() && flag->second;
        const auto& numbers = tag.source == kHmiSourceVisionResult ? maps.results : maps.parameters;
        // The table depends on the tag's source, so a result tag whose key is only offered as a
        // parameter becomes invalid. An invalid tag keeps its last number.
        const auto number = numbers.find(tag.address);
        if (number == numbers.end())
            valid = false;
        else if (valid)
            tag.value = number->second;
        const auto entry = maps.values.find(tag.address);
        if (entry != maps.values.end()) {
            const bool is_string = tag.value_type == kHmiValueString;
            // Equal means mismatch: a String tag needs a non-zero kind and any other tag needs
            // kind 0. A String tag with kind 0 compares true with true and turns invalid.
            if (is_string == (entry->second.value_kind == 0))
                valid = false;
            else if (valid && is_string)
                tag.text_value = entry->second.text;
        }
        tag.valid = valid;
        // Only the known invalid texts are cleared, so a command message on a valid tag survives
        // the refresh.
        if (valid && IsVisionInvalidText(tag.status))
            tag.status.clear();
        else if (!valid)
            tag.status = kHmiVisionTagInvalidText;
        // Invalid readings are reported too, with their flag, so the transfer learns of them.
        if (fresh && tag.source == kHmiSourceVisionParameter) {
            sample_times[tag.id] = now_ns;
            transfer.OnReadback(tag.id, tag.value, tag.valid, now_ns);
        }
    };
    for (const std::size_t i : positions) {
        // Positions may be older than the list, hence the checks of range and source. The source
        // is read through const access, and mutable access is taken only for a tag to be
        // refreshed.
        if (i < tags.size() && IsVisionTag(std::as_const(tags)[i])) refresh(tags[i]);
    }
}

std::vector<std::size_t> FindVisionTags(const std::vector<HmiTag>& tags) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (IsVisionTag(tags[i])) positions.push_back(i);
    }
    return positions;
}

void ShowVisionCommandResult(const std::string& key, const std::string& message, RecordList<HmiTag>& tags) {
    // On an invalid tag the message lasts only until the next RefreshVisionTags, which writes the
    // invalid text over it.
    tags.UpdateIf([&](const HmiTag& tag) { return tag.source == kHmiSourceVisionParameter && tag.address == key; },
                  [&](HmiTag& tag) { tag.status = message; });
}
