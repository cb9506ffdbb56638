/*
 * Tests how a vision snapshot reaches the tags. FillVisionMaps sorts the published values into
 * results and parameters by their writable flag, and RefreshVisionTags then looks up each vision
 * tag by its address in the map for its source, setting value, validity, status text and sample
 * time. Maps::Apply runs the two in that order on maps the test can inspect afterwards.
 * ShowVisionCommandResult is tested apart, as it writes only status text.
 */
#include <gtest/gtest.h>

#include "model/records/enumerations.h"
#include "vision/vision_tag_values.h"

namespace {

HmiTag VisionTag(int id, int source, const std::string& key, int value_type = 1) {
    HmiTag tag;
    tag.id = id;
    tag.source = source;
    tag.address = key;
    tag.value_type = value_type;
    return tag;
}

struct Maps {
    std::map<std::string, HmiVisionValue> values;
    std::map<std::string, double> results;
    std::map<std::string, double> parameters;
    std::map<std::string, bool> valid;
    std::unordered_map<int, std::int64_t> samples;
    HmiRecipeTransfer transfer;

    // Without fresh, tags are still refreshed but no sample time is noted; 77 is just a
    // recognisable time. The transfer stays idle, so no recipe item reacts.
    void Apply(const HmiVisionSnapshot& snapshot, bool bound, RecordList<HmiTag>& tags, bool fresh = false) {
        const HmiVisionValueMaps maps{values, results, parameters, valid};
        FillVisionMaps(snapshot, bound, maps);
        RefreshVisionTags(maps, fresh, 77, tags, FindVisionTags(tags), samples, transfer);
    }
};

// One value for each situation: a read-only number, a writable number, a writable text (kind 1,
// with its content in the last field) and a number published as not valid.
HmiVisionSnapshot Snapshot() {
    HmiVisionSnapshot snapshot;
    snapshot.values = {{"count", "计数", 5.0, true, false, 0, ""},
                       {"exposure", "曝光", 12.5, true, true, 0, ""},
                       {"recipe", "配方", 0.0, true, true, 1, "A01"},
                       {"stale", "旧", 3.0, false, false, 0, ""}};
    return snapshot;
}

TEST(VisionTagValues, TagsFollowTheirKindAndMap) {
    RecordList<HmiTag> tags = {VisionTag(1, kHmiSourceVisionResult, "count"),
                               VisionTag(2, kHmiSourceVisionParameter, "exposure"),
                               VisionTag(3, kHmiSourceVisionResult, "exposure"),
                               VisionTag(4, kHmiSourceVisionParameter, "count"),
                               VisionTag(5, kHmiSourceVisionParameter, "recipe", kHmiValueString),
                               VisionTag(6, kHmiSourceVisionParameter, "exposure", kHmiValueString),
                               VisionTag(7, kHmiSourceVisionParameter, "recipe"),
                               VisionTag(8, kHmiSourceVisionResult, "stale"),
                               VisionTag(9, kHmiSourceVisionResult, "missing")};
    Maps maps;
    maps.Apply(Snapshot(), true, tags, true);
    // Tags 3 and 4 look in the wrong map: exposure is writable and so a parameter, count a result.
    // Tag 6 wants text from a number and tag 7 a number from text. Tag 8's value is marked
    // invalid, and tag 9's key is not published.
    const bool expected_valid[] = {true, true, false, false, true, false, false, false, false};
    for (std::size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(tags[i].valid, expected_valid[i]) << "tag " << tags[i].id;
        EXPECT_EQ(tags[i].status, expected_valid[i] ? "" : "视觉数据无效或已断开") << "tag " << tags[i].id;
    }
    EXPECT_EQ(tags[0].value, 5.0);
    EXPECT_EQ(tags[1].value, 12.5);
    EXPECT_EQ(tags[4].text_value, "A01");
    EXPECT_EQ(maps.parameters.count("exposure"), 1u);
    EXPECT_EQ(maps.results.count("exposure"), 0u);
    // These are tags 2, 4, 5, 6 and 7, so a parameter tag gets a sample time even when its value
    // is invalid.
    EXPECT_EQ(maps.samples.size(), 5u) << "every vision parameter tag is sampled when fresh";
    EXPECT_FALSE(maps.samples.contains(1));
}

TEST(VisionTagValues, UnboundLinkKeepsValuesButNoneIsValid) {
    RecordList<HmiTag> tags = {VisionTag(1, kHmiSourceVisionResult, "count")};
    Maps maps;
    maps.Apply(Snapshot(), false, tags);
    EXPECT_FALSE(tags[0].valid);
    // The number still arrives in the map; the validity flag beside it is what tells that it
    // cannot be relied on.
    EXPECT_EQ(maps.results.at("count"), 5.0);
    EXPECT_FALSE(maps.valid.at("count"));
    EXPECT_TRUE(maps.samples.empty());
}

TEST(VisionTagValues, TagValidAgainDropsEveryVisionInvalidText) {
    RecordList<HmiTag> tags = {VisionTag(1, kHmiSourceVisionResult, "count"),
                               VisionTag(2, kHmiSourceVisionResult, "count"),
                               VisionTag(3, kHmiSourceVisionParameter, "exposure")};
    tags[0].status = "视觉数据失效或参数类型不符";
    tags[1].status = "视觉数据无效或已断开";
    // This text reports a command and not lost data, so it must outlive the refresh although the
    // tag is valid.
    tags[2].status = "已执行";
    Maps maps;
    maps.Apply(Snapshot(), true, tags);
    EXPECT_EQ(tags[0].status, "");
    EXPECT_EQ(tags[1].status, "");
    EXPECT_EQ(tags[2].status, "已执行");
}

TEST(VisionTagValues, CommandResultGoesToTheParameterTagsOfItsKey) {
    // Tag 2 shares the key but is a result, and tag 3 is a parameter with another key; both
    // conditions must hold for the text to be shown.
    RecordList<HmiTag> tags = {VisionTag(1, kHmiSourceVisionParameter, "exposure"),
                               VisionTag(2, kHmiSourceVisionResult, "exposure"),
                               VisionTag(3, kHmiSourceVisionParameter, "gain")};
    ShowVisionCommandResult("exposure", "拒绝：参数越界", tags);
    EXPECT_EQ(tags[0].status, "拒绝：参数越界");
    EXPECT_EQ(tags[1].status, "");
    EXPECT_EQ(tags[2].status, "");
}

}  // namespace
