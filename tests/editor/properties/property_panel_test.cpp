#include <limits>
#include <string>

#include "property_panel_driver.h"

namespace {

constexpr int kButton = 4;
constexpr int kToggle = 5;
constexpr int kImage = 9;

class PropertyPanel : public PropertyPanelTest {};

}  // namespace

TEST_F(PropertyPanel, TypedValuesAreClampedAfterTheRow) {
    Add(1, kButton);
    HmiWidget& vector = Add(2, kImage);
    vector.vector_symbol = 24;
    vector.vector_dash_pattern = {4.0f};

    Show(1, 0);
    ASSERT_TRUE(Type(Row("大小", {}, 0), "5", true));
    EXPECT_EQ(Shown().width, 20.0f) << "a size typed below 20 is raised";
    Shown().height = std::numeric_limits<float>::quiet_NaN();
    driver->Step();
    EXPECT_EQ(Shown().height, 20.0f) << "so is a non-number";
    EXPECT_TRUE(modified);

    Show(2, 0);
    driver->Step();
    EXPECT_EQ(Shown().vector_dash_pattern, (std::vector<float>{6.0f, 3.0f})) << "a one-value pattern restarts at 6, 3";
    struct Case {
        const char* label;
        int component;
        const char* typed;
        float HmiWidget::*field;
        float stored;
    };
    const Case cases[] = {
        {"旋转角度 (°)", -1, "720", &HmiWidget::vector_angle, 360.0f},
        {"旋转角度 (°)", -1, "-1000", &HmiWidget::vector_angle, -360.0f},
        {"线宽 (基准px)", -1, "0", &HmiWidget::vector_stroke, 0.01f},
        {"线宽 (基准px)", -1, "50", &HmiWidget::vector_stroke, 12.0f},
    };
    for (const Case& test : cases) {
        ASSERT_TRUE(Type(Row(test.label, {}, test.component), test.typed, true)) << test.label;
        EXPECT_FLOAT_EQ(Shown().*test.field, test.stored) << test.label << " typed " << test.typed;
    }
    ASSERT_TRUE(Type(Row("线段 / 间隔", {}, 0), "0", true));
    EXPECT_EQ(Shown().vector_dash_pattern, (std::vector<float>{0.1f, 3.0f}));
}

TEST_F(PropertyPanel, PageDesignSizeStaysWithinTheCanvasLimits) {
    hmi->primary_widget_id = 0;
    HmiPage& page = hmi->pages.front();
    ASSERT_TRUE(Type(Row("设计宽度 (px)"), "100", true));
    EXPECT_EQ(page.design_width, 320.0f);
    ASSERT_TRUE(Type(Row("设计高度 (px)"), "99999", true));
    EXPECT_EQ(page.design_height, 16384.0f);
    ASSERT_TRUE(Type(Row("设计高度 (px)"), "900", true));
    EXPECT_EQ(page.design_height, 900.0f);
}

TEST_F(PropertyPanel, WriteValuesAreEditedAsDoubles) {
    HmiWidget& button = Add(1, kButton);
    button.click_action = 1;
    Show(1, 2);
    for (const double value : {16777217.0, 0.1234567891, 2e9}) {
        char text[40];
        std::snprintf(text, sizeof text, "%.10g", value);
        ASSERT_TRUE(Type(Row("写入值"), text, false)) << text;
        EXPECT_EQ(Shown().click_value, value) << "typed " << text;
    }

    hmi->primary_widget_id = 0;
    HmiPage& page = hmi->pages.front();
    page.on_enter.action = 1;
    driver->Step();
    ASSERT_TRUE(driver->Click(Item("页面进入 / 离开事件"))) << "open the event header";
    const ImGuiID enter = ImHashStr("进入页面", 0, Scope());
    const ImGuiID value = ImHashStr("##value", 0, ImHashStr("property", 0, ImHashStr("写入值", 0, enter)));
    ASSERT_TRUE(Type(value, "16777217", false));
    EXPECT_EQ(page.on_enter.value, 16777217.0);
}

TEST_F(PropertyPanel, ToggleSwitchRefusesTheMomentaryAction) {
    HmiWidget& toggle = Add(1, kToggle);
    toggle.click_action = 3;
    Show(1, 2);
    EXPECT_TRUE(Contains("开关不支持复位型动作；已改为切换值。"));
    EXPECT_EQ(Shown().click_action, 2);
    EXPECT_TRUE(modified);
    EXPECT_FALSE(Contains("开关不支持复位型动作")) << "the message belongs to the frame of the change";

    Shown().click_action = 40;
    driver->Step();
    EXPECT_EQ(Shown().click_action, 11) << "a stored action outside the list is clamped";
    Shown().click_action = -1;
    driver->Step();
    EXPECT_EQ(Shown().click_action, -1) << "-1 means the unified click event is off";
}

TEST_F(PropertyPanel, GalleryClickStoresOnlyTheFace) {
    HmiWidget& button = Add(1, kButton);
    button.button_face_style = 2;
    button.background = 0xff102030u;
    const HmiWidget before = button;
    Show(1, 3);
    ASSERT_TRUE(driver->Click(Item("预览选择")));
    char popup[32];
    std::snprintf(popup, sizeof popup, "##Popup_%08x", ImHashStr("按钮外观预览", 0, Scope()));
    const ImVec2 cell = driver->NthItem(popup, 5);
    ASSERT_GE(cell.x, 0.0f) << "the sixth face cell";
    EXPECT_TRUE(driver->tooltip);
    driver->Step(cell, true);
    driver->Step(cell);
    driver->Step();
    HmiWidget expected = before;
    expected.button_face_style = 5;
    EXPECT_TRUE(Shown() == expected) << "colours, texts and actions stay as they were";
    EXPECT_TRUE(modified);
    EXPECT_FALSE(ImGui::IsPopupOpen(popup, ImGuiPopupFlags_AnyPopupId)) << "the click closes the gallery";
}
