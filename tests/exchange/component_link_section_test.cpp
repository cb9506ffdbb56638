#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "exchange/component_link_section.h"
#include "exchange/component_links.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"

namespace {

constexpr const char* kWindow = "属性";

ImGuiID RowValueId(const char* label) {
    const ImGuiID window = ImGui::FindWindowByName(kWindow)->ID;
    return ImHashStr("##value", 0, ImHashStr("property", 0, ImHashStr(label, 0, window)));
}

class ComponentLinkSection : public HeadlessGuiTest {};

TEST_F(ComponentLinkSection, HoldsGroupsAndDetachesTheWholeInstanceAsOneStep) {
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.NewProject();
    hmi.widgets.resize(3);
    for (int i = 0; i < 3; ++i) {
        hmi.widgets[i].id = i + 1;
        hmi.widgets[i].component_source = "泵组";
        hmi.widgets[i].component_instance_id = i < 2 ? 1 : 2;
        hmi.widgets[i].component_slot = i;
    }
    bool modified = false;
    PointerDriver driver(kWindow, [&] {
        hmi.BeginEdit();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(420, 500));
        ImGui::Begin(kWindow);
        DrawComponentLinkSection(hmi, hmi.widgets[0], modified);
        ImGui::End();
        hmi.CommitEdit();
    });
    driver.Step();
    ASSERT_TRUE(driver.Click(RowValueId("保留颜色")));
    EXPECT_EQ(hmi.widgets[0].component_appearance_overrides, kHmiAppearanceColors);
    ASSERT_TRUE(driver.Click(RowValueId("保留颜色")));
    EXPECT_EQ(hmi.widgets[0].component_appearance_overrides, 0);

    const std::size_t steps = hmi.undo_stack.size();
    modified = false;
    ASSERT_TRUE(driver.Click(driver.Id("解除本组件实例关联")));
    EXPECT_TRUE(modified) << "the project shows it changed";
    EXPECT_TRUE(hmi.widgets[0].component_source.empty());
    EXPECT_TRUE(hmi.widgets[1].component_source.empty());
    EXPECT_EQ(hmi.widgets[2].component_source, "泵组");
    EXPECT_EQ(hmi.undo_stack.size(), steps + 1);
    ASSERT_TRUE(hmi.Undo());
    EXPECT_EQ(hmi.widgets[1].component_source, "泵组");
}

}  // namespace
