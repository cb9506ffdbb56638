#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/records/tag_record.h"

// Tells a tag list apart from the one seen last: another revision, or the same revision at another
// place or of another length (a list replaced or resized without a revision of its own), so that
// what is derived from the list is made again only when the list changed.
class TagListStamp {
public:
    // True on the first call and whenever `tags` at `revision` is not the list of the last call;
    // the list is remembered either way.
    bool Renew(const std::vector<HmiTag>& tags, std::uint64_t revision) {
        const bool changed = !seen_ || revision != revision_ || tags.data() != data_ || tags.size() != count_;
        seen_ = true;
        revision_ = revision;
        data_ = tags.data();
        count_ = tags.size();
        return changed;
    }

private:
    bool seen_ = false;
    std::uint64_t revision_ = 0;
    const HmiTag* data_ = nullptr;
    std::size_t count_ = 0;
};
