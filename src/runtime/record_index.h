#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/memory_prefetch.h"

namespace hmi {

// Hashed look-up of records by id in a list that the editor may change at any time. The index
// follows the list's revision: it is rebuilt when the list moved, changed size or took another
// revision, so a miss in a list that did not change is a real miss and costs no rebuild. The first
// record of an id wins, as a linear search would. Ids the editor hands out are dense, so they
// index a flat table, which a page of thousands of widgets reads every frame without a hash
// probe; sparse ids fall back to the hash map.
class RecordIndex {
public:
    // `records` is a std::vector or a model record list at `revision`; a mutable list hands out
    // (and marks) only the record found.
    template <typename List>
    auto Find(List& records, int id, std::uint64_t revision) -> decltype(&records[0]) {
        KeepCurrent(records, revision);
        return Lookup(records, id);
    }

    // Starts loading where the index keeps `id`, a step before Prefetch.
    HMI_PREFETCH_INLINE void PrefetchSlot(int id) const {
        if (dense_ && id >= 0 && static_cast<std::size_t>(id) < slots_.size())
            platform::PrefetchForReading(slots_.data() + id, sizeof(std::size_t));
    }

    // Starts loading the record of `id` into the processor's caches for a look-up soon after;
    // does nothing while the index is out of date.
    template <typename List>
    HMI_PREFETCH_INLINE void Prefetch(const List& records, int id) const {
        if (!dense_ || records.data() != static_cast<const void*>(data_) || records.size() != size_) return;
        if (id < 0 || static_cast<std::size_t>(id) >= slots_.size()) return;
        const std::size_t at = slots_[static_cast<std::size_t>(id)];
        if (at < size_) platform::PrefetchForReading(records.data() + at, sizeof(*records.data()));
    }

    // Brings the index up to the list as it stands at `revision`, rebuilding only when the list
    // moved, changed size or took another revision; called where records change (a project
    // opened, a tick) so that the frames after it only look up.
    template <typename List>
    void KeepCurrent(const List& records, std::uint64_t revision) {
        if (records.data() == static_cast<const void*>(data_) && records.size() == size_ && revision == revision_)
            return;
        Rebuild(records);
        revision_ = revision;
    }

    bool HasDuplicates() const { return duplicates_; }
    // How many times the index was built, for tests of where that happens.
    std::uint64_t Rebuilds() const { return rebuilds_; }

private:
    template <typename List>
    auto Lookup(List& records, int id) const -> decltype(&records[0]) {
        std::size_t at = kNone;
        if (dense_) {
            if (id >= 0 && static_cast<std::size_t>(id) < slots_.size()) at = slots_[static_cast<std::size_t>(id)];
        } else if (const auto it = positions_.find(id); it != positions_.end()) {
            at = it->second;
        }
        if (at >= records.size() || std::as_const(records)[at].id != id) return nullptr;
        return &records[at];
    }

    // One pass over the records when their ids are dense, as the editor hands them out: a list of
    // a hundred thousand large records costs its walk through memory, so it is walked once.
    template <typename List>
    void Rebuild(const List& records) {
        positions_.clear();
        duplicates_ = false;
        const std::size_t densest = 2 * records.size() + 64;
        slots_.assign(std::min(records.size() + 1, densest + 1), kNone);
        dense_ = true;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const int id = records[i].id;
            if (id < 0 || static_cast<std::size_t>(id) > densest) {
                dense_ = false;
                break;
            }
            if (static_cast<std::size_t>(id) >= slots_.size())
                slots_.resize(std::min(std::max(slots_.size() * 2, static_cast<std::size_t>(id) + 1), densest + 1),
                              kNone);
            std::size_t& slot = slots_[static_cast<std::size_t>(id)];
            if (slot == kNone)
                slot = i;
            else
                duplicates_ = true;
        }
        if (!dense_) {
            slots_.clear();
            duplicates_ = false;
            positions_.reserve(records.size());
            for (std::size_t i = 0; i < records.size(); ++i) {
                if (!positions_.emplace(records[i].id, i).second) duplicates_ = true;
            }
        }
        data_ = records.data();
        size_ = records.size();
        ++rebuilds_;
    }

    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    std::unordered_map<int, std::size_t> positions_;
    std::vector<std::size_t> slots_;
    bool dense_ = false;
    const void* data_ = nullptr;
    std::size_t size_ = 0;
    // The revision KeepCurrent last saw; zero is no revision a list has.
    std::uint64_t revision_ = 0;
    std::uint64_t rebuilds_ = 0;
    bool duplicates_ = false;
};

}  // namespace hmi
