#pragma once

#include <unordered_set>

class HmiProjectModel;

// Every tag id a record of the project names: the widgets' bindings and conditions, alarm
// rules, recipe items, the trend, restricted macros and the event bindings of pages, devices,
// tags and alarm rules. A tag outside the set is used by nothing.
std::unordered_set<int> ReferencedTagIds(const HmiProjectModel& model);
