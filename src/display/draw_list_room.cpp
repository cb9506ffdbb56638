#include "display/draw_list_room.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace hmi {
namespace {

// The capacity that holds `more` elements past the vector's size, up to the most room made; larger
// by half again when it must grow, so that a measure a little short the first time does not move
// the buffer again soon after. The capacity as it stands when it holds them.
template <typename T>
int CapacityFor(const ImVector<T>& vector, double more) {
    const double needed = static_cast<double>(vector.Size) + more;
    if (needed <= static_cast<double>(vector.Capacity)) return vector.Capacity;
    const double most = std::min(static_cast<double>(DrawListRoom::kMostRoomBytes / sizeof(T)),
                                 static_cast<double>(std::numeric_limits<int>::max() / 2));
    return std::max(vector.Capacity, static_cast<int>(std::min(needed * 1.5, most)));
}

template <typename T>
void MakeRoom(ImVector<T>& vector, double more) {
    const int capacity = CapacityFor(vector, more);
    if (capacity > vector.Capacity) vector.reserve(capacity);
}

// Writes up to `bytes` more of the room past the vector's items, from where `written` left off;
// whether room is left unwritten. A buffer moved since starts over at its items.
template <typename T>
bool WriteRoom(const ImVector<T>& vector, RoomWriting::Buffer& written, std::size_t bytes) {
    const std::size_t items_bytes = static_cast<std::size_t>(vector.Size) * sizeof(T);
    const std::size_t room_bytes = static_cast<std::size_t>(vector.Capacity) * sizeof(T);
    if (written.data != vector.Data) written = {vector.Data, items_bytes};
    const std::size_t from = std::max(written.bytes, items_bytes);
    const std::size_t to = std::min(room_bytes, from + bytes);
    if (to > from) std::memset(reinterpret_cast<char*>(vector.Data) + from, 0, to - from);
    written.bytes = std::max(written.bytes, to);
    return written.bytes < room_bytes;
}

}  // namespace

void MakeRoomAhead(ImDrawList& list, const DrawSize& size) {
    MakeRoom(list.VtxBuffer, static_cast<double>(size.vertices) - static_cast<double>(list.VtxBuffer.Size));
    MakeRoom(list.IdxBuffer, static_cast<double>(size.indices) - static_cast<double>(list.IdxBuffer.Size));
    MakeRoom(list.CmdBuffer, static_cast<double>(size.commands) - static_cast<double>(list.CmdBuffer.Size));
}

bool WriteRoomAhead(const ImDrawList& list, RoomWriting& writing, std::size_t bytes) {
    return WriteRoom(list.VtxBuffer, writing.vertices, bytes) || WriteRoom(list.IdxBuffer, writing.indices, bytes) ||
           WriteRoom(list.CmdBuffer, writing.commands, bytes);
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
