/*
 * Checks the lists of tag positions that a tick works through and the clean-up of change
 * baselines. One TickTagLists is given the same devices and tags again and again while records and
 * revisions move, because what Update skips matters as much as what it rebuilds. The baseline test
 * needs no lists and works on a plain map.
 */
#include <gtest/gtest.h>

#include <unordered_map>
#include <vector>

#include "model/records/enumerations.h"
#include "runtime/tick_tag_lists.h"

namespace {

HmiDevice Device(int id, bool enabled) {
    HmiDevice device;
    device.id = id;
    device.enabled = enabled;
    return device;
}

HmiTag Tag(int id, int source, int device_id, int change_action = 0) {
    HmiTag tag;
    tag.id = id;
    tag.source = source;
    tag.device_id = device_id;
    tag.on_change.action = change_action;
    return tag;
}

}  // namespace

TEST(TickTagLists, ListsTheTagsATickVisitsAndRebuildsOnlyWhenTheRecordsMove) {
    std::vector<HmiDevice> devices{Device(1, true), Device(2, false), Device(2, true)};
    // The lists hold zero-based positions, not ids, so position 1 is tag 2. Tag 7 is internal
    // without a change action and lands in neither list.
    std::vector<HmiTag> tags{Tag(1, kHmiSourceDevice, 1),          Tag(2, kHmiSourceDevice, 2),
                             Tag(3, kHmiSourceDevice, 9),          Tag(4, kHmiSourceVisionResult, 0),
                             Tag(5, kHmiSourceVisionParameter, 0), Tag(6, kHmiSourceInternal, 0, 7),
                             Tag(7, kHmiSourceInternal, 0)};
    hmi::TickTagLists lists;
    ASSERT_TRUE(lists.Update(devices, tags, 1, 1));
    // Device 2's first record is disabled; device 9 does not exist.
    EXPECT_EQ(lists.without_usable_device(), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(lists.vision_or_change(), (std::vector<std::size_t>{3, 4, 5}));

    devices[1].enabled = true;
    EXPECT_FALSE(lists.Update(devices, tags, 1, 1)) << "unchanged revisions keep the lists";
    EXPECT_TRUE(lists.Update(devices, tags, 2, 1));
    EXPECT_EQ(lists.without_usable_device(), (std::vector<std::size_t>{2}));

    tags.push_back(Tag(8, kHmiSourceInternal, 0, 3));
    EXPECT_TRUE(lists.Update(devices, tags, 2, 1)) << "a grown list is seen without a new revision";
    EXPECT_EQ(lists.vision_or_change(), (std::vector<std::size_t>{3, 4, 5, 7}));
}

TEST(TickTagLists, IdleBaselinesGo) {
    const std::vector<HmiTag> tags{Tag(1, kHmiSourceInternal, 0, 7), Tag(2, kHmiSourceInternal, 0)};
    // Only id 1 belongs to a tag with a change action. Id 2 has a tag without one and id 3 has no
    // tag, so both entries go.
    std::unordered_map<int, double> baselines{{1, 1.0}, {2, 2.0}, {3, 3.0}};
    hmi::DropIdleBaselines(tags, baselines);
    EXPECT_EQ(baselines, (std::unordered_map<int, double>{{1, 1.0}}));
}
