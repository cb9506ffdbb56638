#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/project_file/file_node.h"

namespace project_reading {

[[noreturn]] inline void Fail(const char* what) { throw std::runtime_error(what); }

// A record the reader refused: its place in its collection (0 first), and the collection's key
// once the document reader has added it. A save names the record at fault with it.
class RecordReadFailure : public std::runtime_error {
public:
    RecordReadFailure(const char* what, std::size_t record_index) : std::runtime_error(what), index(record_index) {}

    std::size_t index;
    std::string collection;
};

// Calls `read` for each element of a record collection until it returns false; absent reads as
// empty. Returns false when `read` stopped the walk.
template <typename ReadElement>
bool ForEachRecord(const FileNode& collection, ReadElement read) {
    if (collection.empty()) return true;
    if (!collection.IsSeq()) Fail("record collection is not a sequence");
    for (std::size_t i = 0; i < collection.size(); ++i) {
        const FileNode element = collection.at(i);
        if (!element.IsMap()) Fail("record is not a map");
        bool more = false;
        try {
            more = read(element);
        } catch (const std::runtime_error& failure) {
            // A failure inside a nested collection is named by its top-level record.
            throw RecordReadFailure(failure.what(), i);
        }
        if (!more) return false;
    }
    return true;
}

// Room for `more` records. A collection may be read in chunks: it still grows geometrically,
// and a large one is not moved record by record as it grows.
template <typename Record>
void ReserveMore(std::vector<Record>& records, std::size_t more) {
    const std::size_t needed = records.size() + more;
    if (needed > records.capacity()) records.reserve(std::max(needed, 2 * records.capacity()));
}

// Raises a next-id counter to one past `id`, without overflowing at INT_MAX.
inline void RaiseCounter(int& counter, int id) {
    if (id < INT_MAX) counter = std::max(counter, id + 1);
}

}  // namespace project_reading
