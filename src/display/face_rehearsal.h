#pragma once

#include <cstdint>
#include <functional>

class HmiProjectModel;

namespace hmi {

struct DisplayState;
class DisplayHost;

// Runs `draw` inside a window over the whole display, in one frame of a GUI context of its own
// that shares the current one's fonts, style (as it is outside any push), backend flags and display
// size, then destroys that context: what `draw` puts in a face cache while it rehearses is kept,
// nothing it draws is shown, and the current context is left as it was, inside a frame or not.
// Without a GUI context or built fonts it runs nothing.
void RunInRehearsalContext(const std::function<void()>& draw);

// Records the faces of the runtime page about to be shown, in a GUI context of its own that
// shares the current one's fonts and style and draws nothing: the frame that then shows the page
// copies its faces instead of painting a page of thousands of widgets. Called as a project opens,
// between frames or inside one (a menu's), once the glyphs its texts need are baked: a face records
// the glyphs it was painted with. Without a GUI context or built fonts it records nothing.
void RehearsePageFaces(HmiProjectModel& model, DisplayState& display, DisplayHost& host);

// Processor time a slice of the pages not shown may take between two frames: a few hundred faces
// recorded, so that a page at the caps is ready within a few frames while no frame's turn is held
// up by more than a fraction of a refresh.
inline constexpr std::int64_t kOtherPagesSliceNanoseconds = 1'500'000;

// Between frames of the runtime view: records a slice of the faces of the pages the next frame
// does not show when one is due (OtherPagesSliceDue), ending after the face that uses up
// `nanoseconds` of processor time, in a GUI context of its own as RehearsePageFaces does, so that a
// switch to one of them copies its faces. A pass ended, the calls that record no slice ready the
// canvas's draw list for the largest page, a step each (RoomAheadStep). Nothing before a frame has
// shown the runtime page.
void RehearseOtherPageFaces(HmiProjectModel& model, DisplayState& display, DisplayHost& host,
                            std::int64_t nanoseconds = kOtherPagesSliceNanoseconds);

}  // namespace hmi
