#pragma once

#include <string>

class HmiProjectModel;
struct HmiPage;
struct HmiCustomPath;

namespace hmi {

struct EditorState;

// The page the designer shows, or null when the project has no page of its id.
const HmiPage* CurrentPage(const HmiProjectModel& model);

// The vector widgets' edits, each one undo step; a refusal changes nothing and says why in
// `message`. Inserting and importing select what they added.
bool InsertVectorWidget(HmiProjectModel& model, EditorState& editor, int symbol, float x, float y,
                        std::string& message);
bool ReplaceVectorSymbol(HmiProjectModel& model, int widget_id, int symbol, std::string& message);
// The drawing's shapes as custom-path widgets centred on the current page (shrunk to 80 % of it
// when larger), grouped when there are several.
bool ImportEditableSvg(HmiProjectModel& model, EditorState& editor, const std::string& svg, std::string& message);
// Replaces the custom path of an editable custom-path widget of the current page.
bool SetWidgetCustomPath(HmiProjectModel& model, int widget_id, const HmiCustomPath& path, std::string& message);

}  // namespace hmi
