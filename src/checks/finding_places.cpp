/*
 * Builds readable lines for findings by looking up the ids they carry. The constructor indexes
 * widgets, pages and tags, and Line joins the names found there with the scope text that
 * NamedScope has extended. The indexes hold pointers into the project's vectors, so the project
 * must outlive this object and those vectors must not change meanwhile.
 */
#include "checks/finding_places.h"

#include <charconv>

namespace {

std::string Quoted(const std::string& name) { return "“" + name + "”"; }

// The id written right after `prefix` at the start of the scope, with the place it ends.
bool IdAfter(std::string_view scope, std::string_view prefix, int& id, std::size_t& end) {
    // Parsing stops at the first non-digit: for "页面 #12 进入事件" the id becomes 12 and end lies just
    // past it. A number too large for int counts as no id.
    if (!scope.starts_with(prefix)) return false;
    const char* first = scope.data() + prefix.size();
    const auto [last, error] = std::from_chars(first, scope.data() + scope.size(), id);
    if (error != std::errc() || last == first) return false;
    end = static_cast<std::size_t>(last - scope.data());
    return true;
}

template <typename Record>
std::string NameOf(const std::unordered_map<int, const Record*>& index, int id) {
    const auto found = index.find(id);
    return found == index.end() ? std::string() : Quoted(found->second->name);
}

}  // namespace

FindingPlaces::FindingPlaces(const HmiProjectModel& project) {
    // emplace keeps the first record when an id occurs twice.
    for (const HmiWidget& widget : project.widgets) widgets_.emplace(widget.id, &widget);
    for (const HmiPage& page : project.pages) pages_.emplace(page.id, &page);
    for (const HmiTag& tag : project.tags) tags_.emplace(tag.id, &tag);
}

std::string FindingPlaces::NamedScope(const std::string& scope) const {
    int id = 0;
    std::size_t end = 0;
    std::string name;
    if (IdAfter(scope, "页面 #", id, end))
        name = NameOf(pages_, id);
    else if (IdAfter(scope, "变量 #", id, end))
        name = NameOf(tags_, id);
    // Empty means no such record; an existing record without a name yields the bare quotes
    // instead.
    if (name.empty()) return scope;
    return scope.substr(0, end) + " " + name + scope.substr(end);
}

std::string FindingPlaces::Line(const HmiPrecheckIssue& issue) const {
    const std::string tail = NamedScope(issue.scope) + " - " + issue.message;
    if (issue.widget_id == 0) return tail;
    const std::string widget = "控件 #" + std::to_string(issue.widget_id);
    const auto found = widgets_.find(issue.widget_id);
    if (found == widgets_.end()) return widget + " · " + tail;
    const HmiWidget& record = *found->second;
    const std::string page_name = NameOf(pages_, record.page_id);
    const std::string page = "页面 #" + std::to_string(record.page_id) + (page_name.empty() ? "" : " " + page_name);
    return page + " · " + widget + " " + Quoted(record.name) + " · " + tail;
}
