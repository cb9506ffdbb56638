/*
 * Checks how a node is chosen when the flow changes, and how published sources, widgets and tags
 * are tallied.
 */
#include <gtest/gtest.h>

#include "model/records/enumerations.h"
#include "vision/vision_link_counts.h"

namespace {

// Each row is flow, node and name. Node 0 stands for the flow itself, other nodes for its
// operators.
const std::vector<HmiVisionSubscription> kSources = {{1, 0, "流程1"}, {1, 3, "定位"},  {1, 4, "测量"},
                                                     {2, 0, "流程2"}, {3, 0, "流程3"}, {3, 7, "读码"}};

TEST(VisionFlowPicker, ChangingFlowKeepsOrPicksTheOperator) {
    EXPECT_EQ(NodeForFlow(kSources, 1, 4), 4) << "the node the flow publishes stays";
    // Flow 3 has no node 4, so the result is 7, its first node other than 0.
    EXPECT_EQ(NodeForFlow(kSources, 3, 4), 7) << "else the first operator image of the flow";
    EXPECT_EQ(NodeForFlow(kSources, 2, 4), 0) << "a flow without operator images";
    EXPECT_EQ(NodeForFlow(kSources, 9, 4), 0);
}

TEST(VisionLinkCounts, CountsFlowsImagesAndTags) {
    std::vector<HmiWidget> widgets(3);
    widgets[0].type = kHmiWidgetVisionDisplay;
    widgets[0].vision_flow_id = 1;
    widgets[0].vision_node_id = 3;
    widgets[1].type = kHmiWidgetVisionDisplay;
    widgets[1].vision_flow_id = 2;
    widgets[1].vision_node_id = 5;
    widgets[2].type = kHmiWidgetVisionStartStop;
    std::vector<HmiTag> tags(3);
    tags[0].source = kHmiSourceVisionResult;
    tags[1].source = kHmiSourceVisionParameter;
    tags[1].valid = false;
    // The widget on flow 2, node 5 has no row in kSources and is the mismatch; the start/stop
    // widget is not an image. Of the two vision tags, tags[1] is invalid.
    const HmiVisionLinkCounts counts = CountVisionLink(kSources, widgets, tags);
    EXPECT_EQ(counts.flows, 3);
    EXPECT_EQ(counts.published, 3);
    EXPECT_EQ(counts.image_widgets, 2);
    EXPECT_EQ(counts.mismatched, 1);
    EXPECT_EQ(counts.vision_tags, 2);
    EXPECT_EQ(counts.valid_vision_tags, 1);
}

}  // namespace
