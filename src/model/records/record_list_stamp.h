#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Tells a record list apart from the one seen last: another revision, or the same revision at
// another place or of another length (a list replaced or resized without a revision of its own),
// so that what is derived from the list is made again only when the list changed.
template <typename Record>
class RecordListStamp {
public:
    // True on the first call and whenever `records` at `revision` is not the list of the last
    // call; the list is remembered either way.
    bool Renew(const std::vector<Record>& records, std::uint64_t revision) {
        const bool changed = !seen_ || revision != revision_ || records.data() != data_ || records.size() != count_;
        seen_ = true;
        revision_ = revision;
        data_ = records.data();
        count_ = records.size();
        return changed;
    }

    // The next Renew answers true.
    void Forget() { seen_ = false; }

private:
    bool seen_ = false;
    std::uint64_t revision_ = 0;
    const Record* data_ = nullptr;
    std::size_t count_ = 0;
};
