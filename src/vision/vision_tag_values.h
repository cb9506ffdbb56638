#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/project/record_list.h"
#include "model/records/tag_record.h"
#include "runtime/recipe_transfer.h"
#include "vision/vision_snapshot.h"

// The runtime's copy of the vision values, as the tags, the writes and the pages read it.
struct HmiVisionValueMaps {
    std::map<std::string, HmiVisionValue>& values;
    std::map<std::string, double>& results;
    std::map<std::string, double>& parameters;
    std::map<std::string, bool>& valid;
};

// The status a vision-sourced tag shows while its value is not usable.
inline constexpr const char* kHmiVisionTagInvalidText = "视觉数据无效或已断开";

// Fills the maps from the snapshot: a later entry of a key wins; values are valid only while bound.
void FillVisionMaps(const HmiVisionSnapshot& snapshot, bool bound, HmiVisionValueMaps maps);

// Brings every vision-sourced tag up to date from the maps: value, validity, text of String tags
// and the invalid status, which a tag that is valid again drops. When fresh, each vision
// parameter tag gets now_ns as its sample time, and the sample is offered to the recipe
// transfer's read-back as a device reading is.
// Only the tags at `positions` are visited (see FindVisionTags), so a frame does not walk a list
// of a hundred thousand device tags.
void RefreshVisionTags(const HmiVisionValueMaps& maps, bool fresh, std::int64_t now_ns, RecordList<HmiTag>& tags,
                       const std::vector<std::size_t>& positions, std::unordered_map<int, std::int64_t>& sample_times,
                       HmiRecipeTransfer& transfer);

// The positions of the vision-sourced tags in the list.
std::vector<std::size_t> FindVisionTags(const std::vector<HmiTag>& tags);

// Sets the message of a parameter command's end on every vision parameter tag of the key.
void ShowVisionCommandResult(const std::string& key, const std::string& message, RecordList<HmiTag>& tags);
