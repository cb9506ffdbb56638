/*
 * Draws the component link section in a headless ImGui window and clicks it with a simulated
 * pointer. The test toggles the colour group's hold on and off, then detaches one of two instances
 * of the same component. The frame callback captures the project and the modified flag by
 * reference, so each click shows up directly in the test's own variables. Undo history is compared
 * before and after the detach.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "exchange/component_library_state.h"
#include "exchange/component_link_section.h"
#include "exchange/component_links.h"
#include "model/project/project_model.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"

namespace {

constexpr const char* kWindow = "属性";

// Rebuilds the ID by hashing from the window through the label and "property" to "##value", each
// result seeding the next. FindWindowByName returns null until the window has been begun once, so
// a frame must run first.
ImGuiID RowValueId(const char* label) {
    const ImGuiID window = ImGui::FindWindowByName(kWindow)->ID;
    return ImHashStr("##value", 0, ImHashStr("property", 0, ImHashStr(label, 0, window)));
}

class ComponentLinkSection : public HeadlessGuiTest {};

// The project of an engineer: the detach is theirs to make.
class EngineerProject final : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return true; }
};

TEST_F(ComponentLinkSection, HoldsGroupsAndDetachesTheWholeInstanceAsOneStep) {
    EngineerProject project;
    hmi::ComponentLibraryState library;
    project.NewProject();
    project.widgets.resize(3);
    for (int i = 0; i < 3; ++i) {
        project.widgets[i].id = i + 1;
        project.widgets[i].component_source = "泵组";
        // Widgets 0 and 1 form instance 1 and widget 2 is instance 2 of the same component, so a
        // detach that matched on the source name alone would fail below.
        project.widgets[i].component_instance_id = i < 2 ? 1 : 2;
        project.widgets[i].component_slot = i;
    }
    bool modified = false;
    PointerDriver driver(kWindow, [&] {
        project.BeginEdit();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(420, 500));
        ImGui::Begin(kWindow);
        DrawComponentLinkSection(project, library, project.widgets[0], modified);
        ImGui::End();
        project.CommitEdit();
    });
    driver.Step();
    ASSERT_TRUE(driver.Click(RowValueId("保留颜色")));
    EXPECT_EQ(project.widgets[0].component_appearance_overrides, kHmiAppearanceColors);
    ASSERT_TRUE(driver.Click(RowValueId("保留颜色")));
    EXPECT_EQ(project.widgets[0].component_appearance_overrides, 0);

    // Counted after both toggles, so the difference measures the detach alone; the flag is cleared
    // for the same reason.
    const std::size_t steps = project.undo_stack.size();
    modified = false;
    ASSERT_TRUE(driver.Click(driver.Id("解除本组件实例关联")));
    EXPECT_TRUE(modified) << "the project shows it changed";
    EXPECT_TRUE(project.widgets[0].component_source.empty());
    EXPECT_TRUE(project.widgets[1].component_source.empty());
    EXPECT_EQ(project.widgets[2].component_source, "泵组");
    EXPECT_EQ(project.undo_stack.size(), steps + 1);
    // Checks widget 1, not the drawn widget 0, to show that one undo brings back the whole
    // instance.
    ASSERT_TRUE(project.Undo());
    EXPECT_EQ(project.widgets[1].component_source, "泵组");
}

}  // namespace
