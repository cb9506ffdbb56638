#include "display/draw_list_room.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace hmi {
namespace {

// Room for `more` elements past the vector's size, up to the most room made; made larger by half
// again when it must grow, so that a measure a little short the first time does not move the buffer
// again soon after.
template <typename T>
void MakeRoom(ImVector<T>& vector, double more) {
    const double needed = static_cast<double>(vector.Size) + more;
    if (needed <= static_cast<double>(vector.Capacity)) return;
    const double most = std::min(static_cast<double>(DrawListRoom::kMostRoomBytes / sizeof(T)),
                                 static_cast<double>(std::numeric_limits<int>::max() / 2));
    const double grown = std::min(needed * 1.5, most);
    if (grown > static_cast<double>(vector.Capacity)) vector.reserve(static_cast<int>(grown));
}

}  // namespace

namespace {

template <typename T>
void MakeWrittenRoom(ImVector<T>& vector, std::size_t items) {
    const int before = vector.Capacity;
    MakeRoom(vector, static_cast<double>(items) - static_cast<double>(vector.Size));
    // Past the items of the last frame, what a list later appends overwrites.
    if (vector.Capacity > before)
        std::memset(static_cast<void*>(vector.Data + vector.Size), 0,
                    static_cast<std::size_t>(vector.Capacity - vector.Size) * sizeof(T));
}

}  // namespace

void MakeRoomAhead(ImDrawList& list, std::size_t vertices, std::size_t indices, std::size_t commands) {
    MakeWrittenRoom(list.VtxBuffer, vertices);
    MakeWrittenRoom(list.IdxBuffer, indices);
    MakeWrittenRoom(list.CmdBuffer, commands);
}

DrawListRoom::DrawListRoom(ImDrawList& list, std::size_t steps, const Expected& expected)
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

DrawListRoom::DrawListRoom(ImDrawList& list, std::size_t steps) : DrawListRoom(list, steps, Expected{}) {}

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
