/*
 * Matches widgets and tags with what the vision program publishes and counts the outcome. Both
 * NodeForFlow and CountVisionLink rest on the linear search of FindVisionSource, whose result
 * points into the caller's vector.
 */
#include "vision/vision_link_counts.h"

#include <set>

#include "model/records/enumerations.h"

const HmiVisionSubscription* FindVisionSource(const std::vector<HmiVisionSubscription>& sources, int flow, int node) {
    for (const HmiVisionSubscription& source : sources)
        if (source.flow == flow && source.node == node) return &source;
    return nullptr;
}

int NodeForFlow(const std::vector<HmiVisionSubscription>& sources, int flow, int node) {
    if (FindVisionSource(sources, flow, node)) return node;
    // List order decides: with sources (1, 3) and (1, 5), node 5 of flow 1 is kept, while node 4
    // falls back to 3.
    for (const HmiVisionSubscription& source : sources)
        if (source.flow == flow && source.node != 0) return source.node;
    return 0;
}

HmiVisionLinkCounts CountVisionLink(const std::vector<HmiVisionSubscription>& sources,
                                    const std::vector<HmiWidget>& widgets, const std::vector<HmiTag>& tags) {
    HmiVisionLinkCounts counts;
    // A set, because a flow can appear in several sources: (1, 0), (1, 3) and (2, 0) give two
    // flows but one published operator image.
    std::set<int> flows;
    for (const HmiVisionSubscription& source : sources) {
        if (source.flow > 0) flows.insert(source.flow);
        if (source.node > 0) ++counts.published;
    }
    counts.flows = static_cast<int>(flows.size());
    for (const HmiWidget& widget : widgets) {
        if (widget.type != kHmiWidgetVisionDisplay) continue;
        ++counts.image_widgets;
        if (!FindVisionSource(sources, widget.vision_flow_id, widget.vision_node_id)) ++counts.mismatched;
    }
    for (const HmiTag& tag : tags) {
        if (tag.source != kHmiSourceVisionResult && tag.source != kHmiSourceVisionParameter) continue;
        ++counts.vision_tags;
        if (tag.valid) ++counts.valid_vision_tags;
    }
    return counts;
}
