#include "display/other_pages_rehearsal.h"

#include "display/face_cache.h"

namespace hmi {

static_assert(2 * kOtherPagesRestFrames < FaceCache::kKeptFrames, "a pass comes back before its faces are forgotten");

bool OtherPagesSliceDue(const OtherPagesRehearsal& rehearsal, std::uint64_t frame, bool shown_page_settled) {
    if (!shown_page_settled) return false;
    return rehearsal.under_way || !rehearsal.began || frame >= rehearsal.began_at + kOtherPagesRestFrames;
}

void BeginOtherPagesSlice(OtherPagesRehearsal& rehearsal, std::uint64_t frame) {
    if (rehearsal.under_way) return;
    rehearsal.next_widget = 0;
    rehearsal.under_way = true;
    rehearsal.began = true;
    rehearsal.began_at = frame;
}

void EndOtherPagesSlice(OtherPagesRehearsal& rehearsal, std::size_t next, std::size_t widgets) {
    rehearsal.next_widget = next;
    if (next < widgets) return;
    rehearsal.under_way = false;
    ++rehearsal.passes_ended;
}

}  // namespace hmi
