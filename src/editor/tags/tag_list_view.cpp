/*
 * Builds the filtered list of tag rows and works out which of them are open. Refresh has to run
 * before OpenRows, which reads the row list and the id map that Refresh leaves behind.
 */
#include "editor/tags/tag_list_view.h"

#include <algorithm>

#include "model/records/tag_record.h"

bool TagListView::Matches(const HmiTag& tag, const std::string& search) {
    if (search.empty()) return true;
    const std::string text = tag.name + " " + tag.group + " " + tag.address + " " + tag.symbol_path + " " + tag.comment;
    return text.find(search) != std::string::npos;
}

void TagListView::Refresh(const std::vector<HmiTag>& tags, std::uint64_t revision, const std::string& search) {
    if (revision == revision_ && tags.size() == count_ && search == search_) return;
    revision_ = revision;
    count_ = tags.size();
    search_ = search;
    rows_.clear();
    row_of_id_.clear();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (!Matches(tags[i], search)) continue;
        // The size is read before the push, so the id maps to the position this tag is about to
        // get in rows_.
        row_of_id_.emplace(tags[i].id, rows_.size());
        rows_.push_back(i);
    }
}

bool TagListView::IsOpen(int tag_id, std::size_t tag_count) const {
    const auto found = open_.find(tag_id);
    return found != open_.end() ? found->second : tag_count == 1;
}

std::vector<std::size_t> TagListView::OpenRows(const std::vector<HmiTag>& tags) const {
    std::vector<std::size_t> open;
    // A lone tag is open by default without an entry in open_, so the loop below would miss it. If
    // it has an entry too, row 0 is added twice and the unique step drops one.
    if (tags.size() == 1 && !rows_.empty() && IsOpen(tags.front().id, 1)) open.push_back(0);
    for (const auto& [id, is_open] : open_) {
        if (!is_open) continue;
        const auto row = row_of_id_.find(id);
        // Entries in open_ outlive deleted tags and filter changes, so the row must still lead to
        // a tag with this id.
        if (row != row_of_id_.end() && rows_[row->second] < tags.size() && tags[rows_[row->second]].id == id)
            open.push_back(row->second);
    }
    std::sort(open.begin(), open.end());
    open.erase(std::unique(open.begin(), open.end()), open.end());
    return open;
}
