#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/project_file/document_arena.h"

// Orders keys by length first, then by bytes. Record keys differ in length more often than not, so
// most comparisons of a lookup end without comparing characters; a record is looked up by every
// key the reader knows, millions of times for a project at the object caps.
struct ProjectJsonKeyLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  }
};

// The map type of a parsed document's objects; the library's own key order is replaced.
template <typename Key, typename Value, typename /*LibraryLess*/, typename Allocator>
using ProjectJsonObject = std::map<Key, Value, ProjectJsonKeyLess, Allocator>;

// The value type of a parsed project document: the JSON library's tree, with every container
// and text placed in the document's arena.
using ProjectJsonString = std::basic_string<char, std::char_traits<char>, DocumentArenaAllocator<char>>;
using ProjectJson = nlohmann::basic_json<ProjectJsonObject, std::vector, ProjectJsonString, bool,
                                         std::int64_t, std::uint64_t, double,
                                         DocumentArenaAllocator>;
