/*
 * Tests the property panel by typing into and clicking on its rows, then reading the widget or
 * page record behind them. Show picks the widget and its property page, Row and Item work out
 * ImGui ids from labels, and the driver draws the frames in which the panel reacts. A primary
 * widget id of 0 brings up the page's properties instead. Many checks need one more frame after a
 * field is set directly, because the panel corrects stored values while it draws.
 */
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>

#include "display/vector_symbols.h"
#include "editor/editor_state.h"
#include "exchange/component_library.h"
#include "exchange/component_library_state.h"
#include "exchange/component_link_section.h"
#include "property_panel_driver.h"

namespace {

// Widget type codes as the tests hand them to Add.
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
    // Component 0 is the first field of the two-field size row, the width. The last argument says
    // it is a drag field, which takes text after Ctrl+click.
    ASSERT_TRUE(Type(Row("大小", {}, 0), "5", true));
    EXPECT_EQ(Shown().width, 20.0f) << "a size typed below 20 is raised";
    // Set directly in the record. A non-number compares false with everything, so a plain test for
    // less than 20 would let it through.
    Shown().height = std::numeric_limits<float>::quiet_NaN();
    driver->Step();
    EXPECT_EQ(Shown().height, 20.0f) << "so is a non-number";
    EXPECT_TRUE(modified);

    Show(2, 0);
    driver->Step();
    EXPECT_EQ(Shown().vector_dash_pattern, (std::vector<float>{6.0f, 3.0f})) << "a one-value pattern restarts at 6, 3";
    // The member pointer lets one loop check rows that store into different fields.
    struct Case {
        const char* label;
        int component;
        const char* typed;
        float HmiWidget::*field;
        float stored;
    };
    // Angles stop at the ends of -360 to 360 and do not wrap: 720 is stored as 360, not 0. The
    // line width is held between 0.01 and 12.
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
    // Only the first number of the pair is raised, from 0 to 0.1; the gap of 3 stays.
    ASSERT_TRUE(Type(Row("线段 / 间隔", {}, 0), "0", true));
    EXPECT_EQ(Shown().vector_dash_pattern, (std::vector<float>{0.1f, 3.0f}));
}

TEST_F(PropertyPanel, PageDesignSizeStaysWithinTheCanvasLimits) {
    editor.primary_widget_id = 0;
    HmiPage& page = model->pages.front();
    // The width typed too small goes up to 320 and the height typed too large down to 16384; 900
    // lies between and is kept.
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
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold. It would come back as
    // 16777216 if the value passed through one.
    for (const double value : {16777217.0, 0.1234567891, 2e9}) {
        char text[40];
        // Ten significant digits write out all three values in full, so the comparison below can
        // be exact.
        std::snprintf(text, sizeof text, "%.10g", value);
        ASSERT_TRUE(Type(Row("写入值"), text, false)) << text;
        EXPECT_EQ(Shown().click_value, value) << "typed " << text;
    }

    editor.primary_widget_id = 0;
    HmiPage& page = model->pages.front();
    page.on_enter.action = 1;
    driver->Step();
    // The event rows are not drawn while the header is closed, so it is opened before typing into
    // them.
    ASSERT_TRUE(driver->Click(Item("页面进入 / 离开事件"))) << "open the event header";
    // The enter event has a scope named by a label, while Row accepts only numbers as inner
    // scopes, so the id is hashed step by step here.
    const ImGuiID enter = ImHashStr("进入页面", 0, Scope());
    const ImGuiID value = ImHashStr("##value", 0, ImHashStr("property", 0, ImHashStr("写入值", 0, enter)));
    ASSERT_TRUE(Type(value, "16777217", false));
    EXPECT_EQ(page.on_enter.value, 16777217.0);
}

TEST_F(PropertyPanel, ToggleSwitchRefusesTheMomentaryAction) {
    HmiWidget& toggle = Add(1, kToggle);
    toggle.click_action = 3;
    Show(1, 2);
    // Contains draws the panel, and that drawing is what changes action 3 to 2.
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
    // A copy, so that the whole record can be compared after the click, not just the fields
    // thought of here.
    const HmiWidget before = button;
    Show(1, 3);
    ASSERT_TRUE(driver->Click(Item("预览选择")));
    char popup[32];
    // ImGui names a popup's window after the popup's id in eight hex digits, so the name is
    // rebuilt from the hashed label.
    std::snprintf(popup, sizeof popup, "##Popup_%08x", ImHashStr("按钮外观预览", 0, Scope()));
    // Counted from 0, so cell 5 is the sixth and has to store face style 5. A negative x means
    // there is no such cell.
    const ImVec2 cell = driver->NthItem(popup, 5);
    ASSERT_GE(cell.x, 0.0f) << "the sixth face cell";
    EXPECT_TRUE(driver->tooltip);
    // Press and release at the same spot make the click; the further frame lets the popup finish
    // closing.
    driver->Step(cell, true);
    driver->Step(cell);
    driver->Step();
    HmiWidget expected = before;
    expected.button_face_style = 5;
    EXPECT_TRUE(Shown() == expected) << "colours, texts and actions stay as they were";
    EXPECT_TRUE(modified);
    EXPECT_FALSE(ImGui::IsPopupOpen(popup, ImGuiPopupFlags_AnyPopupId)) << "the click closes the gallery";
}

TEST_F(PropertyPanel, ShowsThePrimaryWidgetWhereverItIsElseThePage) {
    HmiWidget& far = Add(1, kButton);
    // No page with this id is set up, so the widget is not on the current page.
    far.page_id = 99;
    far.name = "远端按钮";
    Add(2, kButton).name = "近端按钮";
    editor.selected_widget_ids = {1, 2};
    Show(1, 0);
    ASSERT_TRUE(Type(Row("名称"), "改名", false));
    EXPECT_EQ(host.FindWidget(1)->name, "改名") << "a widget of another page is edited";
    EXPECT_EQ(host.FindWidget(2)->name, "近端按钮") << "only the primary one of the selection";

    // Removes widget 1 while the editor still names it as primary.
    model->widgets.erase(model->widgets.begin());
    EXPECT_TRUE(Contains("页面属性")) << "a deleted widget gives way to the page";
    model->current_page_id = 77;
    EXPECT_FALSE(Contains("页面属性")) << "no page either: the window stays empty";
}

TEST_F(PropertyPanel, PageButtonsAreRememberedPerWidget) {
    Add(1, kButton);
    Add(2, kButton);
    editor.primary_widget_id = 1;
    driver->Step();
    // The page buttons are hashed under the widget's id directly below the window, not within the
    // content region, so Item would give a different id.
    const ImGuiID header = ImHashData(&editor.primary_widget_id, sizeof(int), ImGui::FindWindowByName("组态属性")->ID);
    ASSERT_TRUE(driver->Click(ImHashStr("数据", 0, header)));
    EXPECT_EQ(editor.property_pages[1], 1);
    EXPECT_TRUE(Contains("数据连接"));
    editor.primary_widget_id = 2;
    EXPECT_TRUE(Contains("运行条件显示")) << "a widget seen first opens on page 0";
}

TEST_F(PropertyPanel, CommonPagesAndUnderlays) {
    HmiPage& main = model->pages.front();
    // Set so that ticking the common page box further down has a popup flag to clear.
    main.popup = true;
    HmiPage base;
    base.id = 2;
    base.name = "公共底图";
    base.common = true;
    HmiPage plain;
    plain.id = 3;
    plain.name = "普通页";
    model->pages.push_back(base);
    model->pages.push_back(plain);
    editor.primary_widget_id = 0;
    EXPECT_TRUE(Contains("公共底层页面"));
    // Row 0 is the empty choice, so row 1 is the common page with id 2.
    ASSERT_TRUE(driver->ChooseComboItem(Item("底层"), 1));
    EXPECT_EQ(model->pages.front().underlay_bottom, 2) << "the list holds 无 and the one other common page";
    // There is no third row, so the ordinary page is not offered. ImGui gives the popup of an
    // outermost combo the name used here.
    EXPECT_FALSE(driver->NthItem("##Combo_00", 2).x >= 0.0f);

    ASSERT_TRUE(driver->Click(Item("公共页面")));
    EXPECT_TRUE(model->pages.front().common);
    EXPECT_FALSE(model->pages.front().popup) << "a common page is never a popup";
    EXPECT_FALSE(Contains("公共底层页面"));
}

TEST_F(PropertyPanel, ActionPreviewsKeepStoredValues) {
    HmiPage& page = model->pages.front();
    editor.primary_widget_id = 0;
    ASSERT_TRUE(driver->Click(Item("页面进入 / 离开事件")));
    page.on_enter.action = 3;
    EXPECT_TRUE(Contains("{ 无动作 } 动作")) << "a code page events do not offer";
    EXPECT_EQ(page.on_enter.action, 3);
    page.on_enter.action = 10;
    // 0.4 rounds to 0, the first language; 1.6 below rounds to 2, which has no entry.
    page.on_enter.value = 0.4;
    EXPECT_NE(driver->Text().find("| 目标语言 | { 中文 }"), std::string::npos);
    page.on_enter.value = 1.6;
    EXPECT_NE(driver->Text().find("| 目标语言 | |"), std::string::npos) << "rounded 2 is outside the list: no preview";

    HmiWidget& button = Add(1, kButton);
    button.click_action = 10;
    // The same 1.6 that gave no preview above is limited to 1 here for display, which is English,
    // and the record keeps 1.6.
    button.click_value = 1.6;
    Show(1, 2);
    EXPECT_TRUE(Contains("| 切换到 | { English }")) << "the click section clamps first";
    EXPECT_EQ(Shown().click_value, 1.6);
}

TEST_F(PropertyPanel, TargetPagesFitTheAction) {
    HmiPage popup;
    popup.id = 2;
    popup.name = "弹窗";
    popup.popup = true;
    // Has the same name as the first popup and differs by id only, so a choice that went by name
    // could pick the wrong one.
    HmiPage twin = popup;
    twin.id = 3;
    // Still marked as a popup as well, so it is the common flag that has to keep it off the list.
    HmiPage common = popup;
    common.id = 4;
    common.common = true;
    model->pages.push_back(popup);
    model->pages.push_back(twin);
    model->pages.push_back(common);
    HmiWidget& button = Add(1, kButton);
    button.click_action = 5;
    button.click_page_id = 1;
    Show(1, 2);
    const std::string invalid = driver->Text();
    EXPECT_NE(invalid.find("目标页面 { 请选择页面 }"), std::string::npos) << "a normal page is no popup target";
    EXPECT_NE(invalid.find("目标页面无效，请重新选择"), std::string::npos);
    EXPECT_EQ(Shown().click_page_id, 1) << "the stored id stays";

    // The rows are the popups with ids 2 and 3, so row 1 is the second one.
    ASSERT_TRUE(driver->ChooseComboItem(Item("目标页面"), 1));
    EXPECT_EQ(Shown().click_page_id, 3) << "pages named alike are told apart; the common one is not listed";
    EXPECT_FALSE(driver->NthItem("##Combo_00", 2).x >= 0.0f);
    EXPECT_FALSE(Contains("目标页面无效"));

    // Turns the unified click event off, so the older button fields take over with their own
    // target page. That page is the popup with id 2.
    Shown().click_action = -1;
    Shown().button_action = 4;
    Shown().target_page_id = 2;
    EXPECT_TRUE(Contains("目标页面无效，请重新选择")) << "a popup is no target for a page switch";
}

TEST_F(PropertyPanel, DataAndAppearanceSideEffects) {
    HmiWidget& display = Add(1, 1);
    // Starts at 0 so that allowing input has to raise the access to 2.
    display.access_mode = 0;
    display.direct_type = 4;
    display.direct_word_order = -1;
    Show(1, 1);
    EXPECT_TRUE(Contains("{ 自动（按PLC类型） }"));
    ASSERT_TRUE(driver->Click(Row("允许输入")));
    EXPECT_EQ(Shown().access_mode, 2);
    // Input is on after the first click, so the next click on the row turns it off.
    Shown().access_mode = 1;
    ASSERT_TRUE(driver->Click(Row("允许输入")));
    EXPECT_FALSE(Shown().input_enabled);
    EXPECT_EQ(Shown().access_mode, 1) << "switching input off leaves the access";

    editor.favorite_color_slot = 0;
    // Slot 12 counted from 0 is shown as 13/20, just as slot 0 is shown as 1/20.
    model->favorite_colors[12] = 0xff00ff00u;
    Show(1, 3);
    EXPECT_TRUE(Contains("收藏色槽 1/20"));
    // The swatches share one label and are told apart by the slot number hashed in before it. The
    // cast gives the literal an address for ImHashData to read from.
    const ImGuiID swatch = ImHashStr("收藏色", 0, ImHashData(&(const int&)12, sizeof(int), Scope()));
    const ImVec2 at = driver->Find(swatch);
    ASSERT_GE(at.x, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    // The right button is set in ImGui's input state by hand: held for one frame and let go in the
    // next, which makes a click.
    io.MouseDown[1] = true;
    driver->Step(at);
    io.MouseDown[1] = false;
    driver->Step(at);
    EXPECT_EQ(Shown().foreground, 0xff00ff00u) << "a right click sets the text colour";
    // Choosing a colour by hand also stops the widget from following the theme.
    EXPECT_FALSE(Shown().follow_theme);
    EXPECT_TRUE(Contains("收藏色槽 13/20"));
}

TEST_F(PropertyPanel, MasterLinkedVectorKeepsOnlyItsLookLocked) {
    HmiWidget& vector = Add(1, kImage);
    vector.vector_symbol = 3;
    vector.vector_master_id = 7;
    vector.locked = true;
    Show(1, 0);
    EXPECT_TRUE(Contains("关联母版 #7"));
    // Find moves over the field without changing it and notes in the driver whether it is
    // disabled.
    driver->Find(Row("旋转角度 (°)"));
    EXPECT_TRUE(driver->disabled) << "the vector look follows the master";
    ASSERT_TRUE(Type(Row("位置", {}, 0), "300", true));
    EXPECT_EQ(Shown().x, 300.0f) << "position stays editable, also for a locked widget";
    Show(1, 3);
    driver->Find(Row("字体大小"));
    EXPECT_TRUE(driver->disabled);
}

TEST_F(PropertyPanel, ClockFormatTakesOnlyPrintableAscii) {
    Add(1, 15).clock_format = "%H:%M";
    Show(1, 0);
    ASSERT_TRUE(Type(Row("时间格式"), "%H", false));
    EXPECT_EQ(Shown().clock_format, "%H");
    // Type still returns true, as it only tells that the field was reached; the refusal shows in
    // the format, which keeps its last value.
    ASSERT_TRUE(Type(Row("时间格式"), "时间", false));
    EXPECT_EQ(Shown().clock_format, "%H") << "a format that is not printable ASCII is ignored";
}

TEST_F(PropertyPanel, ComponentInstanceDetachesAsOneUndoStep) {
    hmi::ComponentLibraryState library;
    // The host calls this to draw the component section in the panel. It captures local objects,
    // so no frame may be drawn with it after the test body ends.
    host.component_link_section = [&](HmiWidget& widget, bool& changed) {
        DrawComponentLinkSection(*model, library, widget, changed);
    };
    for (const int id : {1, 2, 3}) {
        HmiWidget& widget = Add(id, kButton);
        // All three widgets carry instance id 4, but the third comes from another source.
        // Detaching therefore has to match source and instance together.
        widget.component_source = id == 3 ? "泵组" : "阀组";
        widget.component_instance_id = 4;
        widget.component_slot = id;
        widget.component_appearance_overrides = 0;
    }
    Show(1, 0);
    EXPECT_TRUE(Contains("来源：阀组 · 实例 #4。"));
    ASSERT_TRUE(driver->Click(Row("保留颜色")));
    // The overrides start at 0, so the 2 is what ticking the colour box adds.
    EXPECT_EQ(Shown().component_appearance_overrides, 2);
    // Closes the edit made by the tick and opens a new one, so that the step counted below belongs
    // to the detaching alone.
    model->CommitEdit();
    model->BeginEdit();
    const std::size_t steps = model->undo_stack.size();
    ASSERT_TRUE(driver->Click(Item("解除本组件实例关联")));
    for (const int id : {1, 2}) {
        EXPECT_TRUE(host.FindWidget(id)->component_source.empty());
        EXPECT_EQ(host.FindWidget(id)->component_slot, -1);
        EXPECT_EQ(host.FindWidget(id)->component_appearance_overrides, 0);
    }
    EXPECT_EQ(host.FindWidget(3)->component_source, "泵组") << "another instance stays linked";
    EXPECT_EQ(model->undo_stack.size(), steps + 1);
    EXPECT_FALSE(Contains("关联组件实例"));

    std::string message;
    // Widget 1 was unlinked along with the rest of its instance, so a second attempt has nothing
    // to do and says why.
    EXPECT_FALSE(hmi::DetachComponentLink(*model, 1, message));
    EXPECT_EQ(message, "当前控件不是关联组件实例");
}

TEST_F(PropertyPanel, LampGalleryHasTwentyFacesAndTheOthersTwentyEight) {
    for (const auto& [type, popup, cells] :
         {std::tuple{3, "指示灯外观预览", 20}, std::tuple{kButton, "按钮外观预览", 28}}) {
        model->widgets.clear();
        Add(1, type);
        Show(1, 3);
        ASSERT_TRUE(driver->Click(Item("预览选择"))) << popup;
        char name[32];
        std::snprintf(name, sizeof name, "##Popup_%08x", ImHashStr(popup, 0, Scope()));
        // Counting starts at 0: cell 19 is the lamp gallery's last and cell 20 must not exist; for
        // buttons these are 27 and 28.
        EXPECT_GE(driver->NthItem(name, cells - 1).x, 0.0f) << popup;
        EXPECT_LT(driver->NthItem(name, cells).x, 0.0f) << popup;
        // Closes the open gallery, so that the next widget type starts without a popup.
        ImGui::ClosePopupToLevel(0, false);
    }
}

TEST_F(PropertyPanel, OpeningFromTheDesignerBringsTheLargerWindowForward) {
    Add(6, kButton);
    hmi::OpenProperties(editor, 6);
    bool shown = false;
    // The larger window has a different title, so it needs its own driver. Its draw callback
    // passes true as the last argument where the fixture passes false.
    PointerDriver full("控件完整属性", [&] {
        bool changed = false;
        hmi::DrawProperties(*model, editor, host, changed, true);
        shown = true;
    });
    full.Step();
    EXPECT_TRUE(shown);
    EXPECT_EQ(editor.primary_widget_id, 6);
    EXPECT_EQ(GImGui->NavWindow, ImGui::FindWindowByName("控件完整属性"));
    // The request to focus is used up once the window has come forward, so it does not take the
    // focus again in every frame.
    EXPECT_FALSE(editor.properties_focus_requested);
    EXPECT_NE(full.Text().find("#6"), std::string::npos);
    EXPECT_EQ(full.Text().find("完整属性…"), std::string::npos) << "the larger window has no button to itself";
}

// The project file takes a widget name of any length: editing one keeps every character.
TEST_F(PropertyPanel, ALongTextIsKeptWholeWhenEdited) {
    std::string long_name;
    // Each character takes three bytes in UTF-8, so the name is 15000 bytes long.
    for (int i = 0; i < 5000; ++i) long_name += "汉";
    Add(1, kButton).name = long_name;
    Show(1, 0);
    driver->Step();
    EXPECT_TRUE(Shown().name == long_name) << "showing it changes nothing";
    // A plain click without selecting the text, so the typed x is inserted and does not replace
    // the name.
    ASSERT_TRUE(driver->Click(Row("名称")));
    ImGui::GetIO().AddInputCharactersUTF8("x");
    driver->Step();
    std::string without_x = Shown().name;
    ASSERT_NE(without_x.find('x'), std::string::npos);
    // Where the caret landed does not matter: with the one x taken out, what is left must equal
    // the original.
    without_x.erase(without_x.find('x'), 1);
    EXPECT_TRUE(without_x == long_name) << Shown().name.size() << " bytes";
}

TEST_F(PropertyPanel, UnifiedClickEventSwitchesTheButtonFields) {
    // With -1 the panel shows the button's older action type row; ticking the box sets the action
    // to 0 and swaps in the click action row.
    Add(1, kButton).click_action = -1;
    Show(1, 2);
    EXPECT_TRUE(Contains("动作类型"));
    ASSERT_TRUE(driver->Click(Row("使用统一点击事件")));
    EXPECT_EQ(Shown().click_action, 0);
    const std::string text = driver->Text();
    EXPECT_NE(text.find("点击动作"), std::string::npos);
    EXPECT_EQ(text.find("动作类型"), std::string::npos);
}

TEST_F(PropertyPanel, AChosenReadTagBringsItsType) {
    HmiTag level;
    level.id = 8;
    level.name = "液位";
    level.value_type = 5;
    model->tags = {level};
    Add(1, 1).direct_type = 1;
    Show(1, 1);
    // The label is hashed twice because the picker's combo sits in a scope that has the same name
    // as the combo.
    const ImGuiID picker = ImHashStr("读取变量", 0, ImHashStr("读取变量", 0, Scope()));
    ASSERT_TRUE(driver->ChooseComboItem(picker, 3));
    EXPECT_EQ(Shown().tag_id, 8);
    // The widget started with type 1; the 5 comes from the chosen tag.
    EXPECT_EQ(Shown().direct_type, 5);
    EXPECT_TRUE(Contains("浮点型：小数位仅控制显示精度")) << "the hint follows the type";
}

TEST_F(PropertyPanel, ButtonsBringUpTheWindowsTheyName) {
    Add(1, 1);
    Show(1, 1);
    ASSERT_TRUE(driver->Click(Item("检查全部连接")));
    EXPECT_EQ(host.connection_check_requests, 1) << "the check runs as the window opens";

    Add(2, kImage);
    Show(2, 0);
    ASSERT_TRUE(driver->Click(Item("图片资源…")));
    EXPECT_EQ(host.image_resources_requests, 1);

    HmiWidget& path = Add(3, kImage);
    // A custom path has nodes of its own, and the button for editing them is clicked below.
    path.vector_symbol = hmi::kCustomPathSymbol;
    Show(3, 0);
    ASSERT_TRUE(driver->Click(Item("选择符号…")));
    EXPECT_TRUE(editor.show_vector_library);
    ASSERT_TRUE(driver->Click(Item("编辑节点…")));
    // The path editor is opened by storing the widget's id in the editor state, not by a call to
    // the host.
    EXPECT_EQ(editor.path_editor_widget_id, 3);

    Add(4, kButton);
    Show(4, 0);
    ASSERT_TRUE(driver->Click(Item("管理字符串表…")));
    EXPECT_TRUE(model->string_table_open);
}
