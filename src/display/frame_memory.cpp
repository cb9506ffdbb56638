#include "display/frame_memory.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

#include "platform/large_pages.h"

namespace hmi {
namespace {

// What the frames that open a page write per widget, measured on the runtime page's mix of kinds
// at the caps: the draw list's vertices and indices with the room kept ahead of them, and the face
// records. Pages of fewer widgets than kFromWidgets write too little to be worth a thread.
constexpr std::size_t kBytesPerWidget = std::size_t{16} << 10;
constexpr std::size_t kFromWidgets = 500;

}  // namespace

std::size_t WidgetsOfFramesToPrepare(const HmiProjectModel& model) {
    std::unordered_map<int, std::size_t> per_page;
    for (const HmiWidget& widget : model.widgets) ++per_page[widget.page_id];
    std::size_t largest_other = 0;
    for (const auto& [page_id, widgets] : per_page)
        if (page_id != model.current_page_id) largest_other = std::max(largest_other, widgets);
    const auto current = per_page.find(model.current_page_id);
    return (current == per_page.end() ? 0 : current->second) + largest_other;
}

void PrepareFrameMemory(const HmiProjectModel& model) {
    const std::size_t widgets = WidgetsOfFramesToPrepare(model);
    if (widgets >= kFromWidgets) platform::PrepareLargePages(widgets * kBytesPerWidget);
}

void AwaitFrameMemory() { platform::AwaitPreparedLargePages(); }

}  // namespace hmi
