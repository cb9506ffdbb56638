#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// The position of the first record with each id, built in one pass, so that a look-up by id
// gives exactly what a linear search in vector order gives, without the linear cost. Ids that
// are small enough against the record count sit in a flat table; the others in a hash map.
// The index points into the vector it was built from, which must not change while it is used.
template <class Record>
class FirstIdIndex {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    explicit FirstIdIndex(const std::vector<Record>& records) : records_(records) {
        long long highest = 0;
        for (const Record& record : records)
            if (record.id > highest) highest = record.id;
        const long long flat_limit = 4LL * static_cast<long long>(records.size()) + 1024;
        if (highest <= flat_limit) flat_.assign(static_cast<std::size_t>(highest) + 1, 0);
        for (std::size_t position = 0; position < records.size(); ++position) {
            const int id = records[position].id;
            const auto stored = static_cast<std::uint32_t>(position + 1);
            if (id > 0 && static_cast<std::size_t>(id) < flat_.size()) {
                if (flat_[static_cast<std::size_t>(id)] == 0) flat_[static_cast<std::size_t>(id)] = stored;
            } else {
                other_.try_emplace(id, stored);
            }
        }
    }

    // Position of the first record with the id, or kNone.
    std::size_t FirstPosition(int id) const {
        if (id > 0 && static_cast<std::size_t>(id) < flat_.size()) {
            const std::uint32_t stored = flat_[static_cast<std::size_t>(id)];
            return stored == 0 ? kNone : stored - 1;
        }
        const auto found = other_.find(id);
        return found == other_.end() ? kNone : found->second - 1;
    }

    const Record* Find(int id) const {
        const std::size_t position = FirstPosition(id);
        return position == kNone ? nullptr : &records_[position];
    }

    const std::vector<Record>& records() const { return records_; }

private:
    const std::vector<Record>& records_;
    std::vector<std::uint32_t> flat_;
    std::unordered_map<int, std::uint32_t> other_;
};
