#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "comm/lane_key.h"
#include "model/records/enumerations.h"
#include "model/text/strict_utf8.h"
#include "runtime/engine_test_host.h"
#include "runtime/maintenance_board.h"
#include "support/gui_context_test.h"
#include "window/kept_characters.h"
#include "window/theme_colors.h"

namespace {

const ImVec4 kIdle(0.6f, 0.64f, 0.68f, 1.0f);
const ImVec4 kBad(1.0f, 0.45f, 0.3f, 1.0f);
const ImVec4 kAlert(1.0f, 0.58f, 0.25f, 1.0f);

// The board drawn headless; a frame hands back the texts it rendered, a line per row (items on
// one row joined by blanks), and the board window's vertices keep their colours.
class MaintenanceBoardTest : public GuiContextTest {
protected:
    void SetUp() override {
        GuiContextTest::SetUp();
        runtime = std::make_unique<EngineFixture>();
        runtime->model.devices.clear();
        runtime->model.tags.clear();
        runtime->state.show_maintenance_board = true;
        runtime->state.communication_on = true;
    }
    void TearDown() override {
        runtime->host.engine.Stop();
        runtime.reset();
        GuiContextTest::TearDown();
    }

    // The GUI library ends a capture at the end of the window and hands it to the clipboard.
    std::string Frame() {
        std::string text;
        ImGuiIO& io = ImGui::GetIO();
        io.ClipboardUserData = &text;
        io.SetClipboardTextFn = [](void* captured, const char* logged) {
            *static_cast<std::string*>(captured) = logged;
        };
        ImGui::NewFrame();
        ImGui::LogToClipboard();
        hmi::DrawMaintenanceBoard(runtime->model, runtime->state, runtime->host);
        ImGui::Render();
        return text;
    }

    int CountColor(const ImVec4& color) const {
        const ImU32 packed = ImGui::ColorConvertFloat4ToU32(ReadableColor(color));
        const ImDrawList& list = *ImGui::FindWindowByName("运行维护看板")->DrawList;
        int count = 0;
        for (const ImDrawVert& vertex : list.VtxBuffer) count += vertex.col == packed ? 1 : 0;
        return count;
    }

    void AddDevice(int id, const char* name, bool enabled, bool reachable) {
        HmiDevice device;
        device.id = id;
        device.name = name;
        device.enabled = enabled;
        device.host = reachable ? "127.0.0.1" : "";
        device.tcp_port = 1;
        device.timeout_ms = 100;
        runtime->model.devices.push_back(device);
    }

    void AddTag(int device_id, bool valid, int source = kHmiSourceDevice) {
        HmiTag tag;
        tag.id = static_cast<int>(runtime->model.tags.size()) + 1;
        tag.source = source;
        tag.device_id = device_id;
        tag.address = "4X1";
        tag.valid = valid;
        runtime->model.tags.push_back(tag);
    }

    std::unique_ptr<EngineFixture> runtime;
};

TEST_F(MaintenanceBoardTest, DeviceRowsStatusesAndHintFollowTheFigures) {
    AddDevice(3, "线体A", true, true);
    AddDevice(4, "备用", false, true);
    AddDevice(5, "空站", true, false);
    AddDevice(6, "停机", true, true);
    for (const bool valid : {true, true, false}) AddTag(3, valid);
    for (int i = 0; i < 2; ++i) AddTag(6, false);
    AddTag(5, true, kHmiSourceInternal);
    runtime->model.bound_vision_project = "视觉A";
    runtime->host.engine.Configure(runtime->model.devices, runtime->model.tags);

    const std::string text = Frame();
    // Lanes exist for the enabled devices with PLC tags; device 5 has none.
    const std::string lane3 = hmi::LaneKey(runtime->model.devices[0]);
    const std::string lane6 = hmi::LaneKey(runtime->model.devices[3]);
    for (const std::string& line : std::initializer_list<std::string>{
             "通信：2 个通道 · 2/5 个 PLC 变量有效", "视觉： 已绑定 视觉A ·  尚无数据", "\n设备健康\n",
             "| 设备 | 启用 | PLC变量 | 有效 | 无效 | 通道 | 状态 |",
             "| #3 线体A | 是 | 3 | 2 | 1 | " + lane3 + " | 部分有效 |",
             "| #4 备用 | 否 | 0 | 0 | 0 | 未建立 | 已停用 |", "| #5 空站 | 是 | 0 | 0 | 0 | 未建立 | 未绑定变量 |",
             "| #6 停机 | 是 | 2 | 0 | 2 | " + lane6 + " | 无有效数据 |", "\n维护提示\n",
             "先打开“通信诊断”确认具体变量、地址、数据年龄及错误；不要仅根据本页直接判断物理输出状态。"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    EXPECT_LT(text.find("设备健康"), text.find("#3 线体A"));
    EXPECT_LT(text.find("#6 停机"), text.find("维护提示"));
    EXPECT_GT(CountColor(kIdle), 0) << "the stopped device";
    EXPECT_GT(CountColor(kBad), 0) << "the devices without valid data";
    EXPECT_GT(CountColor(kAlert), 0) << "the hint";
}

TEST_F(MaintenanceBoardTest, ProjectWithoutDevicesShowsThePlaceholderRowAndPausedCommunication) {
    runtime->state.communication_on = false;
    const std::string text = Frame();
    for (const char* line :
         {"通信：0 个通道 · 0/0 个 PLC 变量有效", "未绑定视觉工程（HMI 可独立运行）",
          "| 工程未配置通信设备 | HMI 可作为独立界面运行 |", "通信已由运行环境暂停；当前状态不是设备离线结论。"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    EXPECT_EQ(text.find("#"), std::string::npos) << "no device row";
    EXPECT_EQ(CountColor(kBad), 0);
}

// The library would draw a character beyond 16 bits as the replacement mark; the row hands it the
// character's stand-in in its place (drawn as itself or the box), the name's other characters as
// they are.
TEST_F(MaintenanceBoardTest, ANameBeyondSixteenBitsIsDrawnThroughItsStandIn) {
    AddDevice(7, "\xF0\xA0\xAE\xB7泵", true, false);
    const std::string text = Frame();
    std::string shown = "#7 ";
    EncodeUtf8(*kept_characters::StandIn(0x20BB7), shown);
    EXPECT_NE(text.find(shown + "泵"), std::string::npos) << text;
}

}  // namespace
