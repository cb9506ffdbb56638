#pragma once

class HmiProjectModel;

namespace hmi {

struct DisplayState;
class DisplayHost;

// Records the faces of the runtime page about to be shown, in a GUI context of its own that
// shares the current one's fonts and style and draws nothing: the frame that then shows the page
// copies its faces instead of painting a page of thousands of widgets. Called as a project opens,
// between frames or inside one (a menu's), once the glyphs its texts need are baked: a face records
// the glyphs it was painted with. Without a GUI context or built fonts it records nothing.
void RehearsePageFaces(HmiProjectModel& model, DisplayState& display, DisplayHost& host);

}  // namespace hmi
