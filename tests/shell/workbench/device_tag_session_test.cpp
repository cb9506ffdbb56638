// An engineer configures a Modbus TCP device and its tags in the real workbench on an Xvfb
// display of the test's own, through the device and tag windows only, then starts
// communication and sees the values of a pymodbus server. Positions are those of a 1000 x 700
// window at the screen's top left corner; each step leaves a screenshot in the build folder.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modbus/peer_process.h"
#include "model/project/project_model_test_support.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

class DeviceTagSession : public WorkbenchSessionTest<1200, 800> {
protected:
    DeviceTagSession() : WorkbenchSessionTest(1000, 700) {}

    // Replaces the text of the field under the pointer.
    static void Retype(int x, int y, const std::string& text) {
        Click(x, y);
        display_->Key("ctrl+a");
        Type(text);
        display_->Key("Return");
        EXPECT_TRUE(AwaitStillScreen());
    }
};

TEST_F(DeviceTagSession, AnEngineerAddsADeviceAndTagsAndSeesLiveValues) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0"});
    ASSERT_TRUE(server.ready);
    {
        TestProjectModel model;
        model.NewProject();
        model.devices.clear();
        model.tags.clear();
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "line.hmi", error)) << error;
    }
    std::ofstream(sandbox_.work() / "tags.csv") << "名称,地址,数据类型,注释\r\n压力,4X11,UINT16,出口\r\n"
                                                   "温度,4X12,UINT16,罐体\r\n";
    running_ = sandbox_.Start({"--project", "line.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    Screenshot("device-tag-0-editor");

    // The palette's "设备" opens "通信设备管理"; "增加设备" makes 设备1 under the standard pack.
    Click(35, 132);
    Screenshot("device-tag-1-devices");
    Click(110, 147);
    display_->MovePointer(990, 690);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("device-tag-2-added");
    display_->Scroll(420, 400, 3);
    display_->MovePointer(990, 690);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("device-tag-3-scrolled");
    Retype(500, 330, "127.0.0.1");
    Retype(470, 369, std::to_string(server.port));
    display_->MovePointer(990, 690);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("device-tag-4-address");
    Click(761, 74);

    // The palette's "标签" opens "变量与数据源".
    Click(88, 132);
    display_->MovePointer(990, 690);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("device-tag-5-tags");
    // One tag typed in by hand: the only tag, so its node opens by itself.
    Click(110, 112);
    display_->MovePointer(990, 690);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("device-tag-6-new-tag");
    Retype(560, 234, "flow");
    Click(560, 273);
    Screenshot("device-tag-7-source-list");
    Click(300, 381);
    Click(560, 312);
    Screenshot("device-tag-8-device-list");
    Click(290, 345);
    Retype(560, 351, "4X10");
    display_->MovePointer(990, 690);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("device-tag-9-plc-tag");

    // Two more from a CSV tag list, for 设备1.
    Click(450, 112);
    Click(300, 145);
    Click(825, 112);
    Screenshot("device-tag-10-chooser");
    Type("tags.csv");
    display_->Key("Return");
    EXPECT_TRUE(AwaitStillScreen());
    display_->MovePointer(990, 690);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("device-tag-11-imported");
    EXPECT_TRUE(AwaitLog("edit_committed"));

    // Saved, then run: the runtime view keeps the tag window, whose nodes show the values read.
    display_->Key("ctrl+s");
    EXPECT_TRUE(AwaitStillScreen());
    Click(120, 252);
    Click(120, 227);
    Click(912, 53);
    Click(550, 14);
    ASSERT_TRUE(AwaitLog("[HMI-Modbus] device=设备1 在线")) << sandbox_.LogText();
    EXPECT_TRUE(AwaitStillScreen());
    display_->Scroll(480, 450, 6);
    display_->MovePointer(990, 690);
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("device-tag-12-live-values");
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();

    // What the engineer configured is in the project file.
    TestProjectModel saved;
    std::string error;
    ASSERT_TRUE(OpenSessionProject(saved, sandbox_.work() / "line.hmi", error)) << error;
    ASSERT_EQ(saved.devices.size(), 1u);
    EXPECT_EQ(saved.devices[0].host, "127.0.0.1");
    EXPECT_EQ(saved.devices[0].tcp_port, server.port);
    ASSERT_EQ(saved.tags.size(), 3u);
    for (const HmiTag& tag : saved.tags) {
        EXPECT_EQ(tag.device_id, saved.devices[0].id) << tag.name;
        EXPECT_EQ(tag.source, 3) << tag.name;
    }
    EXPECT_EQ(saved.tags[0].name, "flow");
    EXPECT_EQ(saved.tags[0].address, "4X10");
    EXPECT_EQ(saved.tags[2].address, "4X12");
}

// The device window of each protocol, one device per protocol picked in the device chooser.
TEST_F(DeviceTagSession, TheDeviceWindowOfEachProtocol) {
    {
        TestProjectModel model;
        model.NewProject();
        model.devices.clear();
        model.tags.clear();
        const char* packs[] = {"modbus.standard", "xinje.xd5e.modbus",   "opcua.standard",
                               "siemens.s7.tcp",  "mitsubishi.mc3e.tcp", "omron.fins.tcp"};
        for (int transport = 0; transport <= 5; ++transport) {
            HmiDevice device;
            device.id = transport + 1;
            device.name = "协议" + std::to_string(transport);
            device.transport = transport;
            device.driver_id = packs[transport];
            device.serial_port = "/dev/ttyS0";
            model.devices.push_back(device);
        }
        model.next_device_id = 7;
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "protocols.hmi", error)) << error;
    }
    running_ = sandbox_.Start({"--project", "protocols.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    Click(35, 132);
    for (int transport = 0; transport <= 5; ++transport) {
        Click(420, 182);
        Click(300, 215 + 25 * transport);
        display_->Scroll(420, 400, 6);
        display_->MovePointer(990, 690);
        EXPECT_TRUE(AwaitStillScreen());
        Screenshot("device-window-protocol-" + std::to_string(transport));
        display_->Scroll(420, 400, -12);
    }
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}

}  // namespace
