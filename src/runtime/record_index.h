#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace hmi {

// Hashed look-up of records by id in a list that the editor may change at any time. The index
// is rebuilt when the list moved, changed size or a hit turned out stale, so a caller never
// needs to announce a change; the first record of an id wins, as a linear search would.
class RecordIndex {
public:
    template <typename Record>
    Record* Find(std::vector<Record>& records, int id) {
        if (records.data() != static_cast<const void*>(data_) || records.size() != size_) Rebuild(records);
        Record* found = Lookup(records, id);
        if (found != nullptr || rebuilt_for_miss_ == records.data()) return found;
        // A stale or missing entry: ids may have changed in place.
        Rebuild(records);
        rebuilt_for_miss_ = records.data();
        return Lookup(records, id);
    }

    // Lets the next miss rebuild again (called once per tick).
    void AllowRebuild() { rebuilt_for_miss_ = nullptr; }
    bool HasDuplicates() const { return duplicates_; }

private:
    template <typename Record>
    Record* Lookup(std::vector<Record>& records, int id) const {
        const auto it = positions_.find(id);
        if (it == positions_.end() || it->second >= records.size() || records[it->second].id != id) return nullptr;
        return &records[it->second];
    }

    template <typename Record>
    void Rebuild(const std::vector<Record>& records) {
        positions_.clear();
        positions_.reserve(records.size());
        duplicates_ = false;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (!positions_.emplace(records[i].id, i).second) duplicates_ = true;
        }
        data_ = records.data();
        size_ = records.size();
    }

    std::unordered_map<int, std::size_t> positions_;
    const void* data_ = nullptr;
    std::size_t size_ = 0;
    const void* rebuilt_for_miss_ = nullptr;
    bool duplicates_ = false;
};

}  // namespace hmi
