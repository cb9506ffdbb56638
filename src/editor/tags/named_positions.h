#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

// Positions of records in a list, found by the records' names, which stay in the list: one table
// of slots, each a name's hash and a position, found by masking the hash and probing on. An import
// of a hundred thousand rows indexed them three times; a table of nodes allocated a node per name
// and divided by its prime bucket count at every step.
template <typename NameAt>
class NamedPositions {
public:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    // `name_at(position)` gives the name of the record at a position held.
    NamedPositions(std::size_t expected, NameAt name_at) : name_at_(std::move(name_at)) { Resize(expected); }

    // Room for `more` names beside the ones held, made at once.
    void Reserve(std::size_t more) {
        if (2 * (count_ + more) > slots_.size()) Resize(count_ + more);
    }

    // The position held under `name`, or kNone.
    std::size_t Find(std::string_view name) const {
        const std::size_t hash = Hash(name);
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.position == kEmpty) return kNone;
            if (slot.hash == Tag(hash) && name_at_(slot.position) == name) return slot.position;
        }
    }

    // Holds `position` under its record's name unless a position is held under that name already;
    // the position held under it after the call.
    std::size_t Insert(std::size_t position) {
        if (2 * (count_ + 1) > slots_.size()) Resize(2 * (count_ + 1));
        const std::string_view name = name_at_(position);
        const std::size_t hash = Hash(name);
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            Slot& slot = slots_[at];
            if (slot.position == kEmpty) {
                slot = {Tag(hash), static_cast<std::uint32_t>(position)};
                ++count_;
                return position;
            }
            if (slot.hash == Tag(hash) && name_at_(slot.position) == name) return slot.position;
        }
    }

private:
    static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = kEmpty;
    };

    static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
    // The hash's high bits, which the mask does not use, tell most names in a probe apart unread.
    static std::uint32_t Tag(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

    // Room for `expected` names with every other slot empty, the held ones placed again.
    void Resize(std::size_t expected) {
        std::vector<Slot> held =
            std::exchange(slots_, std::vector<Slot>(std::bit_ceil(std::max<std::size_t>(2 * expected, 16))));
        mask_ = slots_.size() - 1;
        count_ = 0;
        for (const Slot& slot : held)
            if (slot.position != kEmpty) Insert(slot.position);
    }

    NameAt name_at_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t count_ = 0;
};
