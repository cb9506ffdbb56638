#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <stdexcept>

#include "model/project_file/file_node.h"

namespace project_reading {

[[noreturn]] inline void Fail(const char* what) { throw std::runtime_error(what); }

// Calls `read` for each element of a record collection until it returns false; absent reads as
// empty. Returns false when `read` stopped the walk.
template <typename ReadElement>
bool ForEachRecord(const FileNode& collection, ReadElement read) {
  if (collection.empty()) return true;
  if (!collection.IsSeq()) Fail("record collection is not a sequence");
  for (std::size_t i = 0; i < collection.size(); ++i) {
    const FileNode element = collection.at(i);
    if (!element.IsMap()) Fail("record is not a map");
    if (!read(element)) return false;
  }
  return true;
}

// Raises a next-id counter to one past `id`, without overflowing at INT_MAX.
inline void RaiseCounter(int& counter, int id) {
  if (id < INT_MAX) counter = std::max(counter, id + 1);
}

}  // namespace project_reading
