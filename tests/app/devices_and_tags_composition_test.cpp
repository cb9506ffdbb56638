// The device window's browsed OPC UA nodes as the composed program reads them: added as tags,
// then read live through its field communication.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "app_test_support.h"
#include "editor/device_panel_state.h"
#include "editor/devices/device_section.h"
#include "editor/devices/opc_browse_server.h"
#include "editor/editor_state.h"
#include "runtime/runtime_state.h"
#include "support/temp_folder.h"

namespace {

// The browse result feeds the tag list, and the tag list feeds the run: a wrong node binding made
// in the first half would surface as a wrong value in the second.
TEST_F(OpcBrowseTaskTest, AddedNodeTagsReadLiveValues) {
    auto hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    hmi->devices = {Device()};
    hmi->tags.clear();
    hmi->next_tag_id = 1;
    OpcBrowseTask task;
    task.Start(Device(), "ns=1;s=Demo");
    const hmi::OpcBrowseResult demo = Finish(task);
    ASSERT_EQ(demo.error, "");
    // The browse may return further nodes; just these three are taken: a scalar, an array and a
    // read-only one.
    for (const hmi::OpcBrowseItem& item : demo.items) {
        if (item.node_id == "ns=1;s=Demo.Int16" || item.node_id == "ns=1;s=Demo.Int16Array" ||
            item.node_id == "ns=1;s=Demo.ReadOnly") {
            ASSERT_TRUE(AddOpcNodeTag(*hmi, *hmi->editor_state->device_panel, hmi->devices.front(), item));
        }
    }
    // Fatal on purpose, since the waiting loop below indexes tags 0 to 2.
    ASSERT_EQ(hmi->tags.size(), 3u);
    for (const HmiTag& tag : hmi->tags) {
        EXPECT_EQ(tag.device_id, 6);
        EXPECT_EQ(tag.source, kHmiSourceDevice);
        EXPECT_TRUE(tag.symbolic);
        EXPECT_TRUE(tag.address.empty());
        // An array node becomes a tag on its element 0, while -1 marks a node that is no array.
        EXPECT_EQ(tag.opc_array_index, tag.name == "Int16Array" ? 0 : -1) << tag.name;
        EXPECT_EQ(tag.writable, tag.name != "ReadOnly") << tag.name;
        EXPECT_EQ(tag.value_type, tag.name == "ReadOnly" ? kHmiValueInt32 : kHmiValueInt16) << tag.name;
    }
    EXPECT_EQ(hmi->next_tag_id, 4);

    hmi->SetRunning(true);
    // Values arrive over several ticks, so the loop polls until all three are valid or 20 seconds
    // have passed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until &&
           !(hmi->tags[0].valid && hmi->tags[1].valid && hmi->tags[2].valid)) {
        hmi->RuntimeTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::map<std::string, double> values;
    for (const HmiTag& tag : hmi->tags) {
        EXPECT_TRUE(tag.valid) << tag.name << " " << tag.status;
        values[tag.name] = tag.value;
    }
    hmi->SetRunning(false);
    // Looked up by name, so the browse order does not matter; a missing name would read 0, which
    // matches none of the expected values.
    EXPECT_EQ(values["Int16"], -1234);
    EXPECT_EQ(values["Int16Array"], 10);
    EXPECT_EQ(values["ReadOnly"], 7);
}

}  // namespace
