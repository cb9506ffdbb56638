/*
 * Keeps the books of passes over the widgets of pages not shown. A caller asks whether a slice is
 * due, begins it, adds the size of each face it kept and ends it with the index it reached. Sizes
 * gather in page_sizes and replace page_sizes_ended only once a pass has reached the last widget,
 * so lookups never see half a pass.
 */
#include "display/other_pages_rehearsal.h"

#include <utility>

namespace hmi {

static_assert(2 * kOtherPagesRestFrames < FaceCache::kKeptFrames, "a pass comes back before its faces are forgotten");

bool OtherPagesSliceDue(const OtherPagesRehearsal& rehearsal, std::uint64_t frame, bool shown_page_settled) {
    if (!shown_page_settled) return false;
    // The rest counts from a pass's start: after one begun at frame 500, the next is due from
    // frame 600, or at once if the pass ended later.
    return rehearsal.under_way || !rehearsal.began || frame >= rehearsal.began_at + kOtherPagesRestFrames;
}

void BeginOtherPagesSlice(OtherPagesRehearsal& rehearsal, std::uint64_t frame) {
    if (rehearsal.under_way) return;
    rehearsal.next_widget = 0;
    rehearsal.page_sizes.clear();
    rehearsal.under_way = true;
    rehearsal.began = true;
    rehearsal.began_at = frame;
}

void AddPageFace(OtherPagesRehearsal& rehearsal, int page_id, const DrawSize& size) {
    rehearsal.page_sizes[page_id] += size;
}

void EndOtherPagesSlice(OtherPagesRehearsal& rehearsal, std::size_t next, std::size_t widgets) {
    rehearsal.next_widget = next;
    if (next < widgets) return;
    rehearsal.under_way = false;
    ++rehearsal.passes_ended;
    rehearsal.page_sizes_ended = std::move(rehearsal.page_sizes);
    rehearsal.page_sizes.clear();
    rehearsal.largest_page = {};
    for (const auto& [page_id, size] : rehearsal.page_sizes_ended)
        rehearsal.largest_page = DrawSize::LargerOfEach(rehearsal.largest_page, size);
}

DrawSize PageFacesSize(const OtherPagesRehearsal& rehearsal, int page_id) {
    const auto page = rehearsal.page_sizes_ended.find(page_id);
    return page != rehearsal.page_sizes_ended.end() ? page->second : DrawSize{};
}

}  // namespace hmi
