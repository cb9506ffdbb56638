#include "display/draw_list_room.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/large_pages.h"

namespace hmi {
namespace {

// Makes the vector hold `more` elements past its size, up to the most room made; larger by half
// again when it must grow, so that a measure a little short the first time does not move the buffer
// again soon after. Whether it moved.
template <typename T>
bool MakeRoom(ImVector<T>& vector, double more) {
    const double needed = static_cast<double>(vector.Size) + more;
    if (needed <= static_cast<double>(vector.Capacity)) return false;
    const double most = std::min(static_cast<double>(DrawListRoom::kMostRoomBytes / sizeof(T)),
                                 static_cast<double>(std::numeric_limits<int>::max() / 2));
    const int grown = static_cast<int>(std::min(needed * 1.5, most));
    if (grown <= vector.Capacity) return false;
    vector.reserve(grown);
    return true;
}

// The room past the vector's items, up to `wanted` elements, that `written` has not yet covered, as a
// byte range from its data; empty when all is written. A buffer moved since starts over at its items,
// its room past them left to small pages.
template <typename T>
std::pair<std::size_t, std::size_t> RoomUnwritten(const ImVector<T>& vector, RoomWriting::Buffer& written,
                                                  std::size_t wanted) {
    const std::size_t items_bytes = static_cast<std::size_t>(vector.Size) * sizeof(T);
    const std::size_t room_bytes = std::min(static_cast<std::size_t>(vector.Capacity), wanted) * sizeof(T);
    if (written.data != vector.Data) {
        written = {vector.Data, items_bytes};
        const std::size_t capacity_bytes = static_cast<std::size_t>(vector.Capacity) * sizeof(T);
        if (capacity_bytes > items_bytes)
            platform::PreferSmallPages(reinterpret_cast<char*>(vector.Data) + items_bytes,
                                       capacity_bytes - items_bytes);
    }
    return {std::max(written.bytes, items_bytes), room_bytes};
}

template <typename T>
void WriteRoomStep(const ImVector<T>& vector, RoomWriting::Buffer& written, std::size_t from, std::size_t room_end) {
    const std::size_t to = std::min(room_end, from + kRoomAheadStepBytes);
    std::memset(reinterpret_cast<char*>(vector.Data) + from, 0, to - from);
    written.bytes = to;
}

// One step for one buffer that a frame will draw `wanted` elements into: it is moved to hold them, or
// a step of its room written; whether it took one.
template <typename T>
bool RoomStep(ImVector<T>& vector, RoomWriting::Buffer& written, std::size_t wanted) {
    if (MakeRoom(vector, static_cast<double>(wanted) - static_cast<double>(vector.Size))) return true;
    const auto [from, room_end] = RoomUnwritten(vector, written, wanted);
    if (from >= room_end) return false;
    WriteRoomStep(vector, written, from, room_end);
    return true;
}

}  // namespace

bool RoomAheadStep(ImDrawList& list, const DrawSize& size, RoomWriting& writing) {
    return RoomStep(list.VtxBuffer, writing.vertices, size.vertices) ||
           RoomStep(list.IdxBuffer, writing.indices, size.indices) ||
           RoomStep(list.CmdBuffer, writing.commands, size.commands);
}

DrawListRoom::DrawListRoom(ImDrawList& list, std::size_t steps, const DrawSize& expected)
    : list_(list),
      steps_(steps),
      expected_(expected),
      first_vertex_(list.VtxBuffer.Size),
      first_index_(list.IdxBuffer.Size),
      first_command_(list.CmdBuffer.Size) {
    MakeRoom(list_.VtxBuffer, static_cast<double>(expected.vertices));
    MakeRoom(list_.IdxBuffer, static_cast<double>(expected.indices));
    MakeRoom(list_.CmdBuffer, static_cast<double>(expected.commands));
}

void DrawListRoom::Look(std::size_t done) {
    if (done == 0 || done >= steps_) return;
    if (static_cast<std::size_t>(list_.VtxBuffer.Size - first_vertex_) <= expected_.vertices &&
        static_cast<std::size_t>(list_.IdxBuffer.Size - first_index_) <= expected_.indices &&
        static_cast<std::size_t>(list_.CmdBuffer.Size - first_command_) <= expected_.commands)
        return;
    const double left = static_cast<double>(steps_ - done) / static_cast<double>(done);
    MakeRoom(list_.VtxBuffer, left * (list_.VtxBuffer.Size - first_vertex_));
    MakeRoom(list_.IdxBuffer, left * (list_.IdxBuffer.Size - first_index_));
    MakeRoom(list_.CmdBuffer, left * (list_.CmdBuffer.Size - first_command_));
    // The list writes through these until its next reservation, which may never come when the
    // loop's last steps draw nothing: they must point into the buffers as they now stand.
    list_._VtxWritePtr = list_.VtxBuffer.Data + list_.VtxBuffer.Size;
    list_._IdxWritePtr = list_.IdxBuffer.Data + list_.IdxBuffer.Size;
}

}  // namespace hmi
