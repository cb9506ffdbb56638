/*
 * Moves readings, write answers and vision values into a tag's fields and finds out which tags
 * changed enough to run their action. The small setters compare before they write, so each Apply,
 * Mark or Refresh function can report whether the shown state differs. Change detection is
 * separate: it compares the tag's current value with a baseline map that the caller keeps from one
 * call to the next, so values should be brought up to date before DetectTagChanges runs.
 */
#include "runtime/tag_updates.h"

#include <cmath>
#include <unordered_set>
#include <utility>

#include "comm/io_records.h"
#include "model/records/enumerations.h"

namespace hmi {
namespace {

bool SetStatus(HmiTag& tag, const std::string& text) {
    if (tag.status == text) return false;
    tag.status = text;
    return true;
}

bool SetValid(HmiTag& tag, bool valid) {
    if (tag.valid == valid) return false;
    tag.valid = valid;
    return true;
}

bool SetValue(HmiTag& tag, double value) {
    // Bitwise equal values (NaN included) show the same.
    if (tag.value == value || (std::isnan(tag.value) && std::isnan(value))) return false;
    tag.value = value;
    return true;
}

// A null map, an absent key and a stored false all count as not valid.
bool Find(const std::map<std::string, bool>* valid, const std::string& key) {
    if (valid == nullptr) return false;
    const auto it = valid->find(key);
    return it != valid->end() && it->second;
}

}  // namespace

// Elapsed time, update time and the failure count are stored without affecting the result, so a
// second identical good reading returns false although updated_ns moved.
bool ApplyTagReading(HmiTag& tag, const TagReading& reading) {
    tag.read_elapsed_ms = reading.elapsed_ms;
    tag.updated_ns = reading.time;
    const bool good = reading.error.empty();
    bool changed = SetValid(tag, good);
    // The |= form does not short-circuit, so the status is written even when validity already
    // changed.
    changed |= SetStatus(tag, reading.error);
    if (good) {
        changed |= SetValue(tag, reading.value);
        if (tag.text_value != reading.text) {
            tag.text_value = reading.text;
            changed = true;
        }
        tag.failures = 0;
    } else {
        ++tag.failures;
    }
    return changed;
}

// A successful answer leaves value and validity alone, since it does not prove what the device now
// holds. The waiting text stays until a later update, such as ApplyTagReading, replaces it.
bool ApplyWriteCompletion(HmiTag& tag, const WriteCompletion& completion) {
    const bool failed = !completion.error.empty();
    bool changed = SetStatus(tag, failed ? completion.error : std::string("写入应答已收到，等待读取反馈"));
    tag.write_elapsed_ms = completion.elapsed_ms;
    tag.updated_ns = completion.time;
    if (failed) changed |= SetValid(tag, false);
    return changed;
}

bool MarkTagInvalid(HmiTag& tag, const char* text) {
    const bool changed = SetValid(tag, false);
    // SetStatus stands left of || so that it runs in either case; the other order would skip the
    // text whenever validity had just changed.
    return SetStatus(tag, text) || changed;
}

bool RefreshVisionTag(HmiTag& tag, const VisionTagSources& sources) {
    const bool is_string = tag.value_type == kHmiValueString;
    // With a link attached only its own values and validity maps count; results and parameters are
    // not used as a fallback.
    if (sources.link_attached) {
        const HmiVisionValue* entry = nullptr;
        if (sources.values != nullptr) {
            const auto it = sources.values->find(tag.address);
            if (it != sources.values->end()) entry = &it->second;
        }
        // The entry must exist, be flagged valid and match the tag's type: a text entry (kind not
        // 0) for a numeric tag is refused, and so is a number for a string tag.
        const bool good = entry != nullptr && Find(sources.valid, tag.address) && (entry->value_kind != 0) == is_string;
        if (!good) return MarkTagInvalid(tag, "视觉数据失效或参数类型不符");
        bool changed = SetValid(tag, true);
        changed |= SetValue(tag, entry->value);
        if (is_string && tag.text_value != entry->text) {
            tag.text_value = entry->text;
            changed = true;
        }
        return changed;
    }
    const bool result = tag.source == kHmiSourceVisionResult;
    const std::map<std::string, double>* numbers = result ? sources.results : sources.parameters;
    if (numbers != nullptr) {
        const auto it = numbers->find(tag.address);
        if (it != numbers->end()) {
            const bool changed = SetValue(tag, it->second);
            return SetValid(tag, true) || changed;
        }
    }
    return MarkTagInvalid(tag, result ? "视觉数据无效或已断开" : "算子参数无效或已断开");
}

void DropDeletedBaselines(const std::vector<HmiTag>& tags, std::unordered_map<int, double>& baselines) {
    if (baselines.empty()) return;
    // One pass builds the id set, so each baseline costs a hash look-up instead of a walk over the
    // tags.
    std::unordered_set<int> ids;
    ids.reserve(tags.size());
    for (const HmiTag& tag : tags) ids.insert(tag.id);
    std::erase_if(baselines, [&ids](const auto& entry) { return !ids.contains(entry.first); });
}

bool TagChangeFires(const HmiTag& tag, std::unordered_map<int, double>& baselines) {
    const bool takes_part =
        tag.on_change.action != 0 && tag.value_type != kHmiValueString && tag.valid && std::isfinite(tag.value);
    if (!takes_part) {
        if (!baselines.empty()) baselines.erase(tag.id);
        return false;
    }
    const auto [it, inserted] = baselines.try_emplace(tag.id, tag.value);
    if (inserted) return false;
    const double moved = std::fabs(tag.value - it->second);
    // The baseline follows on every call, fired or not. With a delta of 5, 10 to 15 fires, but 10
    // to 13 to 16 does not, because each step is only 3.
    it->second = tag.value;
    // The test for more than zero keeps a delta of 0 from firing on an unchanged value.
    return moved > 0.0 && moved >= tag.on_change_delta;
}

std::vector<int> DetectTagChanges(const std::vector<HmiTag>& tags, std::unordered_map<int, double>& baselines) {
    // Dropping comes first so that a tag that takes over a deleted id does not get compared with
    // the old tag's value.
    DropDeletedBaselines(tags, baselines);
    std::vector<int> fired;
    for (const HmiTag& tag : tags) {
        if (TagChangeFires(tag, baselines)) fired.push_back(tag.id);
    }
    return fired;
}

}  // namespace hmi
