#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "editor/devices/device_section.h"
#include "editor/editor_state.h"
#include "editor/devices/opc_browse_task.h"
#include "model/records/enumerations.h"
#include "opcua/opcua_test_peer.h"

namespace fs = std::filesystem;

namespace {

// One node-opcua server for the suite.
class OpcBrowseTaskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "rididod-opc-browse-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = new fs::path(pattern);
        setenv("XDG_CONFIG_HOME", (*folder_ / "config").c_str(), 1);
        identity_ = new TestIdentity(MakeTestIdentity(kTestApplicationUri));
        server_ = new OpcUaTestServer(*identity_);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete identity_;
        fs::remove_all(*folder_);
        delete folder_;
    }
    void SetUp() override { ASSERT_TRUE(server_->ready()) << "node-opcua server did not start"; }

    static HmiDevice Device() {
        HmiDevice device;
        device.id = 6;
        device.transport = kHmiTransportOpcUa;
        device.driver_id = "opcua.standard";
        device.host = "127.0.0.1";
        device.tcp_port = server_->port();
        device.timeout_ms = 1000;
        device.poll_ms = 50;
        device.opc_allow_unsecured = true;
        return device;
    }

    // Polls as the GUI thread does, without waiting on the task.
    static hmi::OpcBrowseResult Finish(OpcBrowseTask& task) {
        for (int i = 0; i < 3000; ++i) {
            if (auto result = task.TakeResult()) return *result;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "browse did not end";
        return {};
    }

    static fs::path* folder_;
    static TestIdentity* identity_;
    static OpcUaTestServer* server_;
};

fs::path* OpcBrowseTaskTest::folder_ = nullptr;
TestIdentity* OpcBrowseTaskTest::identity_ = nullptr;
OpcUaTestServer* OpcBrowseTaskTest::server_ = nullptr;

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

TEST_F(OpcBrowseTaskTest, AddedNodeTagsReadLiveValues) {
    auto hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    hmi->devices = {Device()};
    hmi->tags.clear();
    hmi->next_tag_id = 1;
    OpcBrowseTask task;
    task.Start(Device(), "ns=1;s=Demo");
    const hmi::OpcBrowseResult demo = Finish(task);
    ASSERT_EQ(demo.error, "");
    for (const hmi::OpcBrowseItem& item : demo.items) {
        if (item.node_id == "ns=1;s=Demo.Int16" || item.node_id == "ns=1;s=Demo.Int16Array" ||
            item.node_id == "ns=1;s=Demo.ReadOnly") {
            ASSERT_TRUE(AddOpcNodeTag(*hmi, *hmi->editor_state->device_panel, hmi->devices.front(), item));
        }
    }
    ASSERT_EQ(hmi->tags.size(), 3u);
    for (const HmiTag& tag : hmi->tags) {
        EXPECT_EQ(tag.device_id, 6);
        EXPECT_EQ(tag.source, kHmiSourceDevice);
        EXPECT_TRUE(tag.symbolic);
        EXPECT_TRUE(tag.address.empty());
        EXPECT_EQ(tag.opc_array_index, tag.name == "Int16Array" ? 0 : -1) << tag.name;
        EXPECT_EQ(tag.writable, tag.name != "ReadOnly") << tag.name;
        EXPECT_EQ(tag.value_type, tag.name == "ReadOnly" ? kHmiValueInt32 : kHmiValueInt16) << tag.name;
    }
    EXPECT_EQ(hmi->next_tag_id, 4);

    hmi->SetRunning(true);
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
    EXPECT_EQ(values["Int16"], -1234);
    EXPECT_EQ(values["Int16Array"], 10);
    EXPECT_EQ(values["ReadOnly"], 7);
}

}  // namespace
