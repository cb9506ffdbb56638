/*
 * Rebuilds a plain snapshot from one held in shared blocks by walking both SnapshotMembers tuples
 * index by index. Shared lists pick the more specialized Expand overload, which joins their
 * blocks; other members are copied as they are.
 */
#include "model/project/shared_snapshot.h"

namespace {

template <typename Record>
std::vector<Record> Expand(const SharedRecords<Record>& records) {
    return records.ToVector();
}

template <typename Value>
Value Expand(const Value& value) {
    return value;
}

}  // namespace

ProjectSnapshot SharedSnapshot::Expanded() const {
    ProjectSnapshot snapshot;
    const auto from = SnapshotMembers(*this);
    auto to = SnapshotMembers(snapshot);
    [&]<std::size_t... I>(std::index_sequence<I...>) { ((std::get<I>(to) = Expand(std::get<I>(from))), ...); }
    (std::make_index_sequence<std::tuple_size_v<decltype(from)>>());
    return snapshot;
}
