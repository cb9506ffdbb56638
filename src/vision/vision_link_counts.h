#pragma once

#include <string>
#include <vector>

#include "model/records/tag_record.h"
#include "model/records/widget_record.h"
#include "vision/vision_snapshot.h"

// What the link window counts to show how far the project finds its vision counterparts.
struct HmiVisionLinkCounts {
    int flows = 0;
    int published = 0;
    int image_widgets = 0;
    int mismatched = 0;
    int vision_tags = 0;
    int valid_vision_tags = 0;
};

HmiVisionLinkCounts CountVisionLink(const std::vector<HmiVisionSubscription>& sources,
                                    const std::vector<HmiWidget>& widgets, const std::vector<HmiTag>& tags);

// The source (flow, node) among the sources, or null.
const HmiVisionSubscription* FindVisionSource(const std::vector<HmiVisionSubscription>& sources, int flow, int node);

// The operator a widget keeps when its flow changes: the same node when the new flow publishes
// it, else the first operator image of that flow, else 0.
int NodeForFlow(const std::vector<HmiVisionSubscription>& sources, int flow, int node);
