#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/project/project_model.h"

// What an editor command is about to add to the project.
struct HmiProjectGrowth {
    std::size_t pages = 0;
    std::size_t widgets = 0;
    // New widget groups, each taking a group id.
    std::size_t groups = 0;
    // Widgets with a direct address: each may bring a hidden read and write tag.
    std::size_t direct_address_widgets = 0;
    // At most the bytes the new records add to the project file; checked against the file limit
    // when set.
    std::uintmax_t file_bytes = 0;
};

// At most what new widgets add to the project file: their records as a save writes them, and for
// a direct address the hidden tags the synchronisation will make for them.
// Appends a new tag whose id is the next free one, after the tag cap, the id ceiling and the
// project file's room; empty on success, else why not, worded with the command's `verb`
// ("增加", "加入").
std::string AppendNewTag(HmiProjectModel& model, HmiTag tag, const std::string& verb);

template <typename Widgets>
std::uintmax_t WidgetsFileBytes(const HmiProjectModel& model, const Widgets& widgets);
std::uintmax_t WidgetFileBytes(const HmiProjectModel& model, const HmiWidget& widget);

// The first cap the project file reader enforces that the growth would pass, named in a
// message for the engineer; empty when the grown project can still be opened again.
std::string ExceededProjectCap(const HmiProjectModel& model, const HmiProjectGrowth& growth);

template <typename Widgets>
std::uintmax_t WidgetsFileBytes(const HmiProjectModel& model, const Widgets& widgets) {
    std::uintmax_t bytes = 0;
    for (const HmiWidget& widget : widgets) bytes += WidgetFileBytes(model, widget);
    return bytes;
}

// The next free id of a collection: the counter, but never below 1 nor at or below an id in use.
// Past the last valid id it is the ceiling's successor, which no allocation hands out.
template <typename Records>
int NextFreeId(int counter, const Records& records) {
    counter = std::max(counter, 1);
    for (const auto& record : records) {
        if (record.id >= counter && record.id < std::numeric_limits<int>::max()) counter = record.id + 1;
    }
    return counter;
}

// True when `count` more ids, taken one after another from the next free id, all stay within
// the ids a saved project may hold.
template <typename Records>
bool IdsFit(int counter, const Records& records, std::size_t count) {
    const long long first = NextFreeId(counter, records);
    return first + static_cast<long long>(count) - 1 <= HmiProjectModel::kMaxId;
}

// The id a new record of the collection takes, with the counter moved past it; nothing, and the
// counter untouched, when every id up to the ceiling is used.
template <typename Records>
std::optional<int> TakeNextId(int& counter, const Records& records) {
    const int id = NextFreeId(counter, records);
    if (id > HmiProjectModel::kMaxId) return std::nullopt;
    counter = id + 1;
    return id;
}

// The next free widget group id: the counter, but never below 1 nor at or below a group in use.
template <typename Widgets>
int NextFreeGroupId(int counter, const Widgets& widgets) {
    long long next = std::max(counter, 1);
    for (const auto& widget : widgets) next = std::max(next, static_cast<long long>(widget.group_id) + 1);
    return static_cast<int>(std::min<long long>(next, std::numeric_limits<int>::max()));
}
