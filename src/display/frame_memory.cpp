#include "display/frame_memory.h"

#include <algorithm>
#include <cstddef>

#include "platform/large_pages.h"

namespace hmi {
namespace {

// What the frames that open a page write per widget, measured on the runtime page's mix of kinds
// at the caps: the draw list's vertices and indices with the room kept ahead of them, and the face
// records. A page of fewer widgets than kFromWidgets writes too little to be worth a thread.
constexpr std::size_t kBytesPerWidget = std::size_t{16} << 10;
constexpr std::size_t kFromWidgets = 500;

}  // namespace

void PrepareFrameMemory(const HmiProjectModel& model) {
    const auto widgets = static_cast<std::size_t>(
        std::count_if(model.widgets.begin(), model.widgets.end(),
                      [&](const HmiWidget& widget) { return widget.page_id == model.current_page_id; }));
    if (widgets >= kFromWidgets) platform::PrepareLargePages(widgets * kBytesPerWidget);
}

void AwaitFrameMemory() { platform::AwaitPreparedLargePages(); }

}  // namespace hmi
