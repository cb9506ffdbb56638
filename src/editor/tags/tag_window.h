#pragma once

#include <filesystem>
#include <string>

#include "editor/tags/tag_list.h"

class HmiProjectModel;
struct HmiTagPanelState;

namespace hmi {

class EditorWindowsHost;

// The window "变量与数据源": tags, their data sources and the tag list import.
void DrawTags(HmiProjectModel& model, HmiTagPanelState& panel, EditorWindowsHost& host, bool& open, bool& modified);

// "增加变量": an internal tag with the next id, set to read from the project's only device; false
// with the reason in the panel's import status when the project cannot take it.
bool AddNewTag(HmiProjectModel& model, HmiTagPanelState& panel);

// Adds or updates the tags of a CSV or XML tag list for the device; `imported` counts the rows
// taken. Engineers only. False with the reason in `error`, and then nothing changed; true with
// what the user should still check in `error` (rows whose data type was not recognised), else
// with it empty.
bool ImportTagFile(HmiProjectModel& model, EditorWindowsHost& host, const std::filesystem::path& path, int device_id,
                   int& imported, std::string& error);
// The same for a list already read: its refusal, or its rows checked against the project and
// applied.
bool ImportTagList(HmiProjectModel& model, EditorWindowsHost& host, TagList list, int device_id, int& imported,
                   std::string& message);

}  // namespace hmi
