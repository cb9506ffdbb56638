#pragma once

#include <array>
#include <bitset>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "window/text_buckets.h"

class HmiProjectModel;
class TextAtlas;

// The characters a project shows, per size bucket, so that opening a project bakes them before
// its first frame is drawn.
class TextUsage {
public:
    void Add(std::string_view utf8, float pixel_size);
    // The characters of one bucket, in code-point order.
    std::vector<ImWchar> Characters(int bucket) const;
    // Hands every bucket's characters to the atlas.
    void WantIn(TextAtlas& atlas) const;

private:
    std::array<std::bitset<0x10000>, kTextBucketCount> characters_;
};

// A state text of a lamp, button or switch is replaced by this while the state is unknown.
inline constexpr const char* kUnknownStateLabel = "---";

// Widget texts (state texts and the label of a state unknown, units and vision button texts included, string-table
// texts in the runtime language) at each widget's size, value digits of value widgets, and the alarm table's rows and
// headers at its sizes. Designer zoom and page scale come in frame by frame.
TextUsage CollectProjectTextUsage(const HmiProjectModel& project);
