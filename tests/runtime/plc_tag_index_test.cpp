/*
 * Checks an index that groups PLC tags by device and counts the valid ones. Its lists hold
 * positions in the device and tag vectors, not ids, so they fit only the vectors last given to
 * Update. Update rebuilds when a revision number or the list length has changed; CountValid then
 * follows the valid flags, either a slice per call or the whole list at once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/records/enumerations.h"
#include "runtime/plc_tag_index.h"

namespace {

HmiDevice Device(int id) {
    HmiDevice device;
    device.id = id;
    return device;
}

HmiTag Tag(int source, int device_id, bool valid = false) {
    HmiTag tag;
    tag.source = source;
    tag.device_id = device_id;
    tag.valid = valid;
    return tag;
}

}  // namespace

TEST(PlcTagIndex, GroupsPlcTagsByDeviceAndRebuildsOnlyWhenTheRecordsMove) {
    const std::vector<HmiDevice> devices{Device(7), Device(3), Device(7)};
    // Positions 0, 2, 3 and 4 are PLC tags; position 1 is internal and stays out even though it is
    // valid.
    std::vector<HmiTag> tags{Tag(kHmiSourceDevice, 3, true), Tag(kHmiSourceInternal, 3, true), Tag(kHmiSourceDevice, 7),
                             Tag(kHmiSourceDevice, 9, true), Tag(kHmiSourceDevice, 3)};
    hmi::PlcTagIndex index;
    ASSERT_TRUE(index.Update(devices, tags, 1, 1));
    EXPECT_EQ(index.plc_tags(), (std::vector<std::size_t>{0, 2, 3, 4}));
    // Device 9 does not exist; the second record of id 7 gets nothing, as a look-up by id.
    EXPECT_EQ(index.device_of(), (std::vector<std::size_t>{1, 0, hmi::PlcTagIndex::kNoDevice, 1}));
    // The argument is the position 1 in the device list, which holds id 3.
    EXPECT_EQ(index.TagsOfDevice(1), (std::vector<std::size_t>{0, 4}));
    EXPECT_TRUE(index.TagsOfDevice(2).empty());
    EXPECT_EQ(index.DevicePosition(7), 0u);
    EXPECT_EQ(index.DevicePosition(4), hmi::PlcTagIndex::kNoDevice);
    // Tags 0 and 3 are valid PLC tags, giving 2 in all, but tag 3 names missing device 9, so the
    // counts per device add up to only 1.
    index.CountValid(tags, false);
    EXPECT_EQ(index.valid(), 2) << "the tag of a missing device counts in all";
    EXPECT_EQ(index.valid_by_device(), (std::vector<int>{0, 1, 0}));

    EXPECT_FALSE(index.Update(devices, tags, 1, 1));
    // The source decides which tags are indexed, so changing it needs a new tag revision, the last
    // argument.
    tags[1].source = kHmiSourceDevice;
    EXPECT_TRUE(index.Update(devices, tags, 1, 2));
    EXPECT_EQ(index.TagsOfDevice(1), (std::vector<std::size_t>{0, 1, 4}));
    tags.pop_back();
    EXPECT_TRUE(index.Update(devices, tags, 1, 2)) << "a shorter list without a new revision";
    EXPECT_TRUE(index.Update(devices, tags, 2, 2));
}

TEST(PlcTagIndex, ValidCountsFollowTheFlagsSliceBySliceOrAtOnceWhenWhole) {
    // One slice and 100 more, so two partial counts cover the list.
    constexpr std::size_t kTags = hmi::PlcTagIndex::kValiditySlice + 100;
    const std::vector<HmiDevice> devices{Device(1), Device(2)};
    std::vector<HmiTag> tags;
    // Alternates the two devices: the first tag belongs to device 1 and the last to device 2, so
    // each loses one below.
    for (std::size_t i = 0; i < kTags; ++i) tags.push_back(Tag(kHmiSourceDevice, 1 + static_cast<int>(i % 2), true));
    hmi::PlcTagIndex index;
    index.Update(devices, tags, 1, 1);
    index.CountValid(tags, false);
    EXPECT_EQ(index.valid(), static_cast<int>(kTags)) << "a new index counts every tag";

    // The first count after the change visits the first slice only, the second one the rest.
    tags.front().valid = false;
    tags.back().valid = false;
    index.CountValid(tags, false);
    EXPECT_EQ(index.valid(), static_cast<int>(kTags) - 1);
    index.CountValid(tags, false);
    EXPECT_EQ(index.valid(), static_cast<int>(kTags) - 2);
    EXPECT_EQ(index.valid_by_device(),
              (std::vector<int>{static_cast<int>(kTags / 2) - 1, static_cast<int>(kTags / 2) - 1}));

    tags.front().valid = true;
    tags.back().valid = true;
    // With true, both ends of the list are seen in one call.
    index.CountValid(tags, true);
    EXPECT_EQ(index.valid(), static_cast<int>(kTags));
    EXPECT_EQ(index.valid_by_device(), (std::vector<int>{static_cast<int>(kTags / 2), static_cast<int>(kTags / 2)}));
}
