#pragma once

#include <map>
#include <string>

namespace hmi {
struct VisionState;
}  // namespace hmi

// The key tables of the latest vision snapshot: the values of result entries and of parameter
// entries, each by its key. Both are empty until the vision link delivered a snapshot.
struct HmiVisionKeyTables {
    const std::map<std::string, double>& results;
    const std::map<std::string, double>& parameters;
    // A snapshot arrived from the vision program; without one (offline, the headless check) a
    // missing key says nothing about the project.
    bool received = false;

    // Whether the snapshot offers the key (exact bytes) for a tag of that source: results for
    // vision result tags (1), parameters for vision parameter tags (2), nothing for the others.
    bool Offers(int source, const std::string& key) const;
};

// The key tables of the link's state. A snapshot of the vision program carries a non-zero epoch;
// the empty one of a link that is off or has heard nothing yet does not.
HmiVisionKeyTables VisionKeyTablesOf(const hmi::VisionState& state);
