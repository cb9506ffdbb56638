/*
 * Drives the background browse of an OPC UA server against a live peer: the size limit, cancelling
 * and restarting, and the way from a browsed node to a tag with a value. Each test starts a task
 * and polls it through Finish, as results arrive only when asked for. The last test carries the
 * browsed items on into a model and lets the runtime read them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "editor/device_panel_state.h"
#include "editor/devices/device_section.h"
#include "editor/devices/opc_browse_task.h"
#include "opc_browse_server.h"
#include "runtime/engine_test_host.h"

namespace {

TEST_F(OpcBrowseTaskTest, ABrowseIsCutAtFiveHundredReferences) {
    OpcBrowseTask task;
    task.Start(Device(), "ns=1;s=Many");
    // The task counts as pending from Start until its result is taken or it is cancelled.
    EXPECT_TRUE(task.pending());
    const hmi::OpcBrowseResult many = Finish(task);
    EXPECT_FALSE(task.pending());
    EXPECT_EQ(many.error, "");
    EXPECT_TRUE(many.truncated);
    EXPECT_EQ(many.items.size(), 500u);
}

TEST_F(OpcBrowseTaskTest, ACancelledBrowseIsDroppedAndANewOneStarts) {
    OpcBrowseTask task;
    task.Start(Device(), "ns=1;s=Many");
    // Cancelling takes effect at once for the caller: nothing is pending and no result arrives
    // later, and the same object can start another browse.
    task.Cancel();
    EXPECT_FALSE(task.pending());
    EXPECT_FALSE(task.TakeResult().has_value());
    task.Start(Device(), "ns=1;s=Demo");
    const hmi::OpcBrowseResult demo = Finish(task);
    EXPECT_EQ(demo.error, "");
    EXPECT_FALSE(demo.items.empty());
    {
        // The scope ends with the browse still outstanding, so the task is destroyed without a
        // result being taken. WaitForAll is static and can be asked after the object is gone.
        OpcBrowseTask dropped;
        dropped.Start(Device(), "ns=1;s=Many");
    }
    EXPECT_TRUE(OpcBrowseTask::WaitForAll(std::chrono::seconds(30)));
}

TEST_F(OpcBrowseTaskTest, AddedNodeTagsReadLiveValues) {
    // The runtime with the real engine reads the tags the device window added.
    EngineFixture run;
    HmiDevicePanelState panel;
    run.model.devices = {Device()};
    run.model.tags.clear();
    // Numbering starts at 1, so three added tags take the counter to 4, which is checked below.
    run.model.next_tag_id = 1;
    OpcBrowseTask task;
    task.Start(Device(), "ns=1;s=Demo");
    const hmi::OpcBrowseResult demo = Finish(task);
    ASSERT_EQ(demo.error, "");
    for (const hmi::OpcBrowseItem& item : demo.items) {
        // One scalar, one array and one node that cannot be written, so that each yields a
        // different kind of tag.
        if (item.node_id == "ns=1;s=Demo.Int16" || item.node_id == "ns=1;s=Demo.Int16Array" ||
            item.node_id == "ns=1;s=Demo.ReadOnly") {
            ASSERT_TRUE(AddOpcNodeTag(run.model, panel, run.model.devices.front(), item));
        }
    }
    // Fatal, because the wait loop below indexes tags 0 to 2.
    ASSERT_EQ(run.model.tags.size(), 3u);
    for (const HmiTag& tag : run.model.tags) {
        EXPECT_EQ(tag.device_id, 6);
        EXPECT_EQ(tag.source, kHmiSourceDevice);
        EXPECT_TRUE(tag.symbolic);
        EXPECT_TRUE(tag.address.empty());
        // An array node is bound to its element 0, a scalar has index -1; the value 10 expected at
        // the end is thus that of the first element.
        EXPECT_EQ(tag.opc_array_index, tag.name == "Int16Array" ? 0 : -1) << tag.name;
        EXPECT_EQ(tag.writable, tag.name != "ReadOnly") << tag.name;
        EXPECT_EQ(tag.value_type, tag.name == "ReadOnly" ? kHmiValueInt32 : kHmiValueInt16) << tag.name;
    }
    EXPECT_EQ(run.model.next_tag_id, 4);

    run.SetRunning(true);
    // The loop ends as soon as all three tags are valid. After 20 seconds it gives up, and the
    // checks below name the tag that has no reading.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until &&
           !(run.model.tags[0].valid && run.model.tags[1].valid && run.model.tags[2].valid)) {
        run.RuntimeTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The values are copied before the runtime stops, so the comparisons don't depend on what
    // stopping does to the tags.
    std::map<std::string, double> values;
    for (const HmiTag& tag : run.model.tags) {
        EXPECT_TRUE(tag.valid) << tag.name << " " << tag.status;
        values[tag.name] = tag.value;
    }
    run.SetRunning(false);
    EXPECT_EQ(values["Int16"], -1234);
    EXPECT_EQ(values["Int16Array"], 10);
    EXPECT_EQ(values["ReadOnly"], 7);
}

}  // namespace
