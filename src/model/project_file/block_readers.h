#pragma once

#include <string>
#include <vector>

#include "model/project_file/file_node.h"
#include "model/records/all_records.h"

// Readers of the nested blocks of a project file. The path readers report failure by returning
// false and leave the path untouched; the others throw std::runtime_error.

// "access": absent gives login off, 10 idle minutes, no accounts. Checks the kinds of the values
// rather than converting them.
HmiAccessConfig ReadAccessConfig(const FileNode& node);
// "recipes": its messages ("配方集合格式或数量无效", "配方编号、名称或字段无效", "配方字段缺失",
// "配方数值或变量重复无效") reach the user through the recipe import.
std::vector<HmiRecipe> ReadRecipes(const FileNode& node);
// "trend": absent gives sampling off, 1000 ms, no tags.
HmiTrendConfig ReadTrendConfig(const FileNode& node);
// "plant_link": absent gives publishing off with the defaults.
HmiPlantLinkConfig ReadPlantLinkConfig(const FileNode& node);

// One path point {x, y}, both numbers.
bool ReadPathPoint(const FileNode& node, HmiPathPoint& point);
// "path_curves" (or a hole's or a master's "curves"), read onto a path whose points are known.
bool ReadPathCurves(const FileNode& node, HmiCustomPath& path);
// "path_holes" (or a master's "holes").
bool ReadPathHoles(const FileNode& node, HmiCustomPath& path);

// Event bindings: every key is the event name plus a suffix and is read only when present.
// Device and alarm bindings read action, value and required role; page bindings also the tag id
// and the alarm id.
void ReadDeviceEventBinding(const FileNode& record, const std::string& event, HmiMacroStep& step);
void ReadPageEventBinding(const FileNode& record, const std::string& event, HmiMacroStep& step);
void ReadAlarmEventBinding(const FileNode& record, const std::string& event, HmiMacroStep& step);
// The five keys of a page or tag binding, read into `step` without checks.
void ReadFullBindingKeys(const FileNode& record, const std::string& event, HmiMacroStep& step);
// Action 0..10, required role 1..3, tag and alarm ids not negative, a finite value.
bool IsValidEventBinding(const HmiMacroStep& step);

// "visual_masters": false with the message on the first refusal; masters appended before it stay
// in `masters` for the caller to discard. Ids, names and widget links are checked afterwards
// against the whole project.
bool ReadVisualMasters(const FileNode& node, std::vector<HmiVisualMaster>& masters, std::string& error);
