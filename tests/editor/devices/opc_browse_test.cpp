#include <gtest/gtest.h>

#include <chrono>

#include "editor/devices/opc_browse_task.h"
#include "opc_browse_server.h"

namespace {

TEST_F(OpcBrowseTaskTest, ABrowseIsCutAtFiveHundredReferences) {
    OpcBrowseTask task;
    task.Start(Device(), "ns=1;s=Many");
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
    task.Cancel();
    EXPECT_FALSE(task.pending());
    EXPECT_FALSE(task.TakeResult().has_value());
    task.Start(Device(), "ns=1;s=Demo");
    const hmi::OpcBrowseResult demo = Finish(task);
    EXPECT_EQ(demo.error, "");
    EXPECT_FALSE(demo.items.empty());
    {
        OpcBrowseTask dropped;
        dropped.Start(Device(), "ns=1;s=Many");
    }
    EXPECT_TRUE(OpcBrowseTask::WaitForAll(std::chrono::seconds(30)));
}

}  // namespace
