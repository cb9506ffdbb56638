#pragma once

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/records/tag_record.h"
#include "model/records/vision_value.h"

namespace hmi {

struct TagReading;
struct WriteCompletion;

// Applies one reading to its tag: a good one sets the value and clears the status, a failed
// one keeps the last value, marks it not valid and counts the failure. True when anything an
// operator sees changed.
bool ApplyTagReading(HmiTag& tag, const TagReading& reading);

// Applies the completion of the tag's newest write: the error, or the note that the answer
// arrived and the next reading will show the value. True when anything shown changed.
bool ApplyWriteCompletion(HmiTag& tag, const WriteCompletion& completion);

// Marks the tag not valid with the text; true when that changed something.
bool MarkTagInvalid(HmiTag& tag, const char* text);

// The vision values a vision-sourced tag follows.
struct VisionTagSources {
    bool link_attached = false;
    const std::map<std::string, HmiVisionValue>* values = nullptr;
    const std::map<std::string, bool>* valid = nullptr;
    const std::map<std::string, double>* results = nullptr;
    const std::map<std::string, double>* parameters = nullptr;
};

// Refreshes one tag of source 1 or 2 from the vision link; true when anything shown changed.
bool RefreshVisionTag(HmiTag& tag, const VisionTagSources& sources);

// Tag-change events compare from tick to tick: a tag that takes part (an on-change action, a
// number, valid and finite) fires when its value moved by at least its delta since the last
// tick; the first value, also after an invalid spell, is only a new baseline.
bool TagChangeFires(const HmiTag& tag, std::unordered_map<int, double>& baselines);
// Forgets the baselines of tags that no longer exist.
void DropDeletedBaselines(const std::vector<HmiTag>& tags, std::unordered_map<int, double>& baselines);
// Both over the whole list: the ids, in list order, of the tags that fired.
std::vector<int> DetectTagChanges(const std::vector<HmiTag>& tags, std::unordered_map<int, double>& baselines);

}  // namespace hmi
