/*
 * Drives the device address picker and the text resource picker in a headless ImGui window. Draw
 * passes the fixture's own fields to both pickers, so a test sets a field, lets the driver draw a
 * frame or choose a combo row, and then reads the field, the modified flag or the drawn text. The
 * model holds one Modbus and one OPC UA device and two string table entries.
 */
#include <memory>
#include <string>

#include <imgui_internal.h>

#include "editor/properties/property_pickers.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "support/headless_gui_test.h"
#include "support/localized_text_entry.h"
#include "support/pointer_driver.h"
#include "test_property_host.h"

namespace {

class Pickers : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        HmiDevice xinje;
        xinje.id = 3;
        xinje.name = "信捷 PLC";
        xinje.driver_id = "xinje.xd.modbus.legacy";
        HmiDevice opc;
        opc.id = 5;
        opc.name = "OPC 服务器";
        opc.transport = kHmiTransportOpcUa;
        model.devices = {xinje, opc};
        model.localized_texts = {LocalizedEntry(4, "start", "启动", "Start"),
                                 LocalizedEntry(9, "stop", "停止", "Stop")};
        // Created last, once the records that its draw callback shows are in the model.
        driver = std::make_unique<PointerDriver>("form", [this] { Draw(); });
    }

    void Draw() {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(700.0f, 500.0f));
        ImGui::Begin("form");
        hmi::DrawDeviceAreaPicker(model, host, "读取：", device, area, number, modified);
        hmi::DrawTextResourcePicker(model, "启动字符串表", text_id, modified);
        ImGui::End();
    }

    // A frame is drawn first so that the window exists when it is looked up. GetID then hashes the
    // label with the window's id as seed, as ImGui does for a widget at the top level of that
    // window.
    ImGuiID WindowItem(const char* label) {
        driver->Step();
        return ImGui::FindWindowByName("form")->GetID(label);
    }

    // Declared ahead of host, which is built from it.
    TestProjectModel model;
    TestPropertyHost host{model};
    std::unique_ptr<PointerDriver> driver;
    int device = 0;
    std::string area = "D";
    int number = 0;
    int text_id = 0;
    bool modified = false;
};

}  // namespace

TEST_F(Pickers, DeviceChoiceIsRememberedAndTheAddressChecked) {
    model.last_device_id = 0;
    // Row 0 is already the first device, id 3.
    ASSERT_TRUE(driver->ChooseComboItem(WindowItem("读取：设备"), 0));
    EXPECT_EQ(device, 3);
    EXPECT_EQ(model.last_device_id, 3);
    EXPECT_TRUE(modified);

    // The area is D, whose numbering starts at zero, so D100 is read with function code 3 at
    // offset 100.
    number = 100;
    std::string text = driver->Text();
    EXPECT_NE(text.find("FC3 · 偏移 100"), std::string::npos) << text;
    EXPECT_NE(text.find("区域规则：D<零基编号> · 可写 · 0～65535"), std::string::npos) << text;

    area = "ZZ";
    text = driver->Text();
    EXPECT_EQ(text.find("区域规则"), std::string::npos) << "no rule line for an area the pack lacks";
    EXPECT_EQ(area, "ZZ") << "a refused area stays stored";

    modified = false;
    // The sweep meets the long list's scroll bar before its first row.
    ASSERT_TRUE(driver->ChooseComboItem(WindowItem("读取：软元件"), 1));
    // The scroll bar took index 0 of the sweep, so index 1 was the first area.
    EXPECT_EQ(area, "D");
    EXPECT_TRUE(modified);
}

TEST_F(Pickers, NegativeNumbersBecomeZeroAndForeignProtocolsAreRefused) {
    device = 3;
    number = -5;
    modified = false;
    driver->Step();
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(modified) << "the correction alone is no edit";

    // Device 5 uses OPC UA, which has no areas or numbers, so the picker points to full addresses
    // instead.
    device = 5;
    const std::string opc = driver->Text();
    EXPECT_NE(opc.find("此协议使用完整地址/NodeId变量"), std::string::npos);
    EXPECT_EQ(opc.find("软元件"), std::string::npos) << "only the device combo and the refusal";

    // No device has this id. The picker says so but leaves the stored id as it is.
    device = 42;
    const std::string missing = driver->Text();
    EXPECT_NE(missing.find("未选择设备"), std::string::npos);
    EXPECT_EQ(missing.find("FC3"), std::string::npos) << "no route without a device";
    EXPECT_EQ(device, 42);
}

TEST_F(Pickers, TextResourceOffersTheWidgetTextAndEveryEntry) {
    text_id = 77;
    EXPECT_NE(driver->Text().find("使用控件文字"), std::string::npos) << "an id without entry";
    EXPECT_EQ(text_id, 77);
    // Row 0 is the widget's own text, row 1 the entry with id 4 and row 2 the one with id 9.
    ASSERT_TRUE(driver->ChooseComboItem(WindowItem("启动字符串表"), 2));
    EXPECT_EQ(text_id, 9);
    EXPECT_NE(driver->Text().find("stop"), std::string::npos);
    modified = false;
    ASSERT_TRUE(driver->ChooseComboItem(WindowItem("启动字符串表"), 0));
    EXPECT_EQ(text_id, 0);
    EXPECT_TRUE(modified);
}
