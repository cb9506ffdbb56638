#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct HmiTag;

// Which tags the tag window lists and which of their nodes are open. The filtered list is
// rebuilt only when the tags, their revision or the search text changed, so a frame over a
// large project costs the visible rows only.
class TagListView {
public:
    // True when the tag's name, group, address, symbol path or comment, joined by blanks,
    // contains `search` (bytes, case-sensitive); every tag for an empty search.
    static bool Matches(const HmiTag& tag, const std::string& search);

    void Refresh(const std::vector<HmiTag>& tags, std::uint64_t revision, const std::string& search);
    // Indices into the tags, in their order.
    const std::vector<std::size_t>& rows() const { return rows_; }

    // A node's open state: as the user left it, else open only when the project has one tag.
    bool IsOpen(int tag_id, std::size_t tag_count) const;
    void SetOpen(int tag_id, bool open) { open_[tag_id] = open; }
    // The positions in rows() of the open nodes, ascending.
    std::vector<std::size_t> OpenRows(const std::vector<HmiTag>& tags) const;

private:
    std::vector<std::size_t> rows_;
    std::unordered_map<int, std::size_t> row_of_id_;
    std::unordered_map<int, bool> open_;
    std::uint64_t revision_ = ~std::uint64_t{0};
    std::size_t count_ = ~std::size_t{0};
    std::string search_;
};
