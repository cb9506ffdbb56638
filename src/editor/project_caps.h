#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

class HmiProjectModel;

// What an editor command is about to add to the project.
struct HmiProjectGrowth {
    std::size_t pages = 0;
    std::size_t widgets = 0;
    // Widgets with a direct address: each may bring a hidden read and write tag.
    std::size_t direct_address_widgets = 0;
};

// The first cap the project file reader enforces that the growth would pass, named in a
// message for the engineer; empty when the grown project can still be opened again.
std::string ExceededProjectCap(const HmiProjectModel& model, const HmiProjectGrowth& growth);

// The next free id of a collection: the counter, but never at or below an id in use.
template <typename Records>
int NextFreeId(int counter, const Records& records) {
    for (const auto& record : records) {
        if (record.id >= counter && record.id < std::numeric_limits<int>::max()) counter = record.id + 1;
    }
    return counter;
}
