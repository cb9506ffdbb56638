#pragma once

#include <unordered_set>
#include <vector>

struct HmiTag;
struct HmiWidget;

class HmiProjectModel;

// Every tag id a record of the project names: the widgets' bindings and conditions, alarm
// rules, recipe items, the trend, the values published to the plant, restricted macros and the event bindings of pages,
// devices, tags and alarm rules. A tag outside the set is used by nothing.
std::unordered_set<int> ReferencedTagIds(const HmiProjectModel& model);

// Marks hidden each tag that a direct-address widget holds under the name the sync gives it for
// that direction (the read tag in `tag_id`, the write tag in `write_tag_id`): the tags a read
// project's sync owns. Any other tag, whatever its name, is left a user's tag.
void MarkHiddenDirectAddressTags(std::vector<HmiTag>& tags, const std::vector<HmiWidget>& widgets);
