#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "display/draw_list_room.h"
#include "display/face_cache.h"

namespace hmi {

// How far the faces of the pages not shown are recorded ahead of a switch to one of them: between
// frames of the runtime view, their widgets are rehearsed in model order, a slice at a time, so
// that the frame a switch shows copies its page instead of painting thousands of faces. A pass
// done, the next begins after a rest: faces whose values changed meanwhile are recorded again, and
// no face is forgotten for staying undrawn.
struct OtherPagesRehearsal {
    // The model index the next slice begins at, within a pass under way.
    std::size_t next_widget = 0;
    bool under_way = false;
    // The face cache's frame the last pass began in, once one has.
    bool began = false;
    std::uint64_t began_at = 0;
    // The passes ended since the project opened.
    std::uint64_t passes_ended = 0;
    // What the faces kept of each page, shown or not, add to a list: as far as the pass under way
    // has come, and in the last pass ended, with the most any page added there. A frame of a page is
    // given room for its faces at once, and the canvas's list between frames for the largest page.
    std::unordered_map<int, DrawSize> page_sizes;
    std::unordered_map<int, DrawSize> page_sizes_ended;
    DrawSize largest_page;
    // Whether the canvas's list is still being readied for the largest page since the last pass
    // ended, and how far its room is written.
    bool room_pending = false;
    RoomWriting room_writing;
};

// Frames between the starts of two passes: a third of the frames a face is kept undrawn, so that a
// pass taking twice as many frames still comes back to each face before it is forgotten.
inline constexpr std::uint64_t kOtherPagesRestFrames = 100;

// Whether a slice is due, the face cache at `frame`: none before the page shown has settled (its
// own faces come first), then one while a pass is under way or once the rest since the last began
// is over.
bool OtherPagesSliceDue(const OtherPagesRehearsal& rehearsal, std::uint64_t frame, bool shown_page_settled);

// The pass a slice due carries on: a new one from the first widget when none is under way.
void BeginOtherPagesSlice(OtherPagesRehearsal& rehearsal, std::uint64_t frame);

// A face of page `page_id` kept, of `size`.
void AddPageFace(OtherPagesRehearsal& rehearsal, int page_id, const DrawSize& size);

// What the faces of page `page_id` added to a list in the last pass ended; nothing when unknown.
DrawSize PageFacesSize(const OtherPagesRehearsal& rehearsal, int page_id);

// The slice ended before widget `next` of `widgets`: the pass is over once it reached the end, its
// largest page then the one whose faces add the most of each kind.
void EndOtherPagesSlice(OtherPagesRehearsal& rehearsal, std::size_t next, std::size_t widgets);

}  // namespace hmi
