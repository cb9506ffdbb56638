/*
 * Checks how linked component instances follow their library component. One test calls the
 * appearance copy directly; the others store a component from a source project, insert it twice
 * into a target and then detach, update or archive it there. The component travels between the
 * projects through files below a temporary data folder, so the environment variable must be set
 * before anything is stored. Undo steps and whole snapshots show what each command touched.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "exchange/component_library.h"
#include "exchange/component_links.h"
#include "exchange/component_test_support.h"
#include "model/project/project_snapshot.h"
#include "model/storage/backup_policy.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(LinkedAppearance, CopiesOnlyTheGroupsNotHeldAndNeverTheLocalFields) {
    HmiWidget source;
    source.text = "新文字";
    source.foreground = 0xff0000ffu;
    source.vector_symbol = 5;
    source.font_size = 30.0f;
    source.unit = "℃";
    source.x = 999;
    source.tag_id = 77;
    source.button_action = 5;
    source.required_role = 3;
    source.lamp_face_style = 9;
    // Here held is a bit mask of groups kept local, and each flag says whether that group is
    // expected to be copied. For example, colours plus font held gives false for those two and
    // true for text, graphics and display; 31 sets all five bits.
    const struct {
        int held;
        bool text, colors, graphics, font, display;
    } cases[] = {
        {0, true, true, true, true, true},
        {kHmiAppearanceText, false, true, true, true, true},
        {kHmiAppearanceColors | kHmiAppearanceFont, true, false, true, false, true},
        {kHmiAppearanceGraphics | kHmiAppearanceDisplay, true, true, false, true, false},
        {31, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        HmiWidget instance;
        instance.component_source = "泵组";
        instance.component_instance_id = 4;
        instance.component_slot = 2;
        instance.component_appearance_overrides = c.held;
        // The source leaves this field alone, so a nonzero start value makes the graphics copy
        // visible as a reset to 0.
        instance.vector_master_id = 3;
        const HmiWidget before = instance;
        ApplyLinkedAppearance(instance, source);
        // Comparing equality with the flag tests both outcomes, but only because the source's
        // values differ from those of a fresh widget.
        EXPECT_EQ(instance.text == source.text, c.text) << c.held;
        EXPECT_EQ(instance.foreground == source.foreground, c.colors) << c.held;
        EXPECT_EQ(instance.vector_symbol == source.vector_symbol, c.graphics) << c.held;
        EXPECT_EQ(instance.vector_master_id == 0, c.graphics) << c.held;
        EXPECT_EQ(instance.font_size == source.font_size, c.font) << c.held;
        EXPECT_EQ(instance.unit == source.unit, c.display) << c.held;
        EXPECT_EQ(instance.x, before.x);
        EXPECT_EQ(instance.tag_id, before.tag_id);
        EXPECT_EQ(instance.button_action, before.button_action);
        EXPECT_EQ(instance.required_role, before.required_role);
        EXPECT_EQ(instance.lamp_face_style, before.lamp_face_style);
        EXPECT_EQ(instance.component_slot, before.component_slot);
        EXPECT_EQ(instance.component_appearance_overrides, c.held);
    }
}

class LinkedInstances : public ::testing::Test {
protected:
    // Selecting widgets 1, 2 and 3 leaves out the one on page 2. Two insertions of three widgets
    // give six: indexes 0 to 2 are the first instance and 3 to 5 the second, each with slots 0 to
    // 2.
    void SetUp() override {
        setenv("XDG_DATA_HOME", (folder.path() / "data").c_str(), 1);
        auto source = ComponentSourceProject(folder.path());
        source->host.selection = {1, 2, 3};
        std::string message;
        ASSERT_TRUE(hmi::StoreLibraryComponent(*source, source->library, source->host, "泵组", {}, message)) << message;
        target = ComponentTargetProject();
        for (const float y : {0.0f, 300.0f})
            ASSERT_TRUE(
                hmi::InsertLibraryComponent(*target, target->library, target->host, "泵组", 0, y, true, message))
                << message;
        ASSERT_EQ(target->widgets.size(), 6u);
    }
    // The variable belongs to the whole process, so leaving it set would point later tests at this
    // fixture's folder.
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }

    // Gives the library component's lamp (slot 0) a new text and colour.
    void ChangeLibraryLamp() {
        const fs::path file = folder.path() / "data" / "VURER" / "Components" / "泵组" / "component.hmic";
        std::string message;
        const auto component = OpenModelFile(file, message);
        ASSERT_NE(component, nullptr) << message;
        component->widgets[0].foreground = 0xff00ff00u;
        component->widgets[0].unit = "bar";
        ASSERT_TRUE(SaveModelFile(*component, file, message, kNoHistoryVersion)) << message;
    }

    // Declared before the target project, so it is destroyed after it.
    TempFolder folder{"rididod-links"};
    // The library's link commands on the target.
    bool Update(const std::string& name, std::string& message) {
        return hmi::UpdateLinkedAppearance(*target, target->library, target->host, name, message);
    }
    bool Archive(bool restore, std::string& message) {
        return hmi::SetComponentArchived(*target, target->library, "泵组", restore, message);
    }

    std::unique_ptr<ComponentProject> target;
};

TEST_F(LinkedInstances, DetachUnlinksOnlyTheWidgetsLinkGroupInOneStep) {
    const ProjectSnapshot linked = target->CaptureSnapshot();
    std::string message;
    // The command gets the middle widget's id, yet widgets 0 to 2 must all lose their link.
    ASSERT_TRUE(hmi::DetachComponentLink(*target, target->widgets[1].id, message)) << message;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(target->widgets[i].component_source.empty(), i < 3) << i;
        // A detached widget has slot -1. The second instance keeps its own numbering, so widget 4
        // still has slot 1.
        EXPECT_EQ(target->widgets[i].component_slot, i < 3 ? -1 : static_cast<int>(i - 3)) << i;
    }
    // The first call already removed the link, so repeating it must fail with a reason.
    EXPECT_FALSE(hmi::DetachComponentLink(*target, target->widgets[1].id, message));
    EXPECT_EQ(message, "当前控件不是关联组件实例");
    ASSERT_TRUE(target->Undo());
    EXPECT_TRUE(target->CaptureSnapshot() == linked);
}

TEST_F(LinkedInstances, UpdateSyncsBothInstancesSkipsChangedTypesAndKeepsHeldGroups) {
    ChangeLibraryLamp();
    HmiWidget& first_lamp = target->widgets[0];
    HmiWidget& first_box = target->widgets[1];
    HmiWidget& second_lamp = target->widgets[3];
    first_lamp.x = 555;
    first_box.type = kHmiWidgetText;                  // no longer the component's type at slot 1
    second_lamp.component_appearance_overrides = 31;  // holds everything
    const std::uint32_t held_colour = second_lamp.foreground;
    const int tag = first_lamp.tag_id;
    // Taken after the local edits above, so undoing the update must return to those edits and not
    // to the freshly inserted state.
    const ProjectSnapshot before = target->CaptureSnapshot();

    std::string message;
    ASSERT_TRUE(Update("泵组", message)) << message;
    // Of six linked widgets, the retyped box is skipped, which leaves five. The second lamp counts
    // among them although it holds everything, and its mask of 31 accounts for the five kept
    // groups.
    EXPECT_EQ(message, "已更新 5 个关联控件；跳过 1 个类型或结构不匹配控件；保留本地外观组 5 项");
    EXPECT_EQ(target->widgets[0].foreground, 0xff00ff00u);
    EXPECT_EQ(target->widgets[0].unit, "bar");
    EXPECT_EQ(target->widgets[0].x, 555.0f);
    EXPECT_EQ(target->widgets[0].tag_id, tag);
    EXPECT_EQ(target->widgets[3].foreground, held_colour);
    ASSERT_TRUE(target->Undo());
    EXPECT_TRUE(target->CaptureSnapshot() == before);
}

TEST_F(LinkedInstances, AnUpdateThatChangesNothingSaysSoAndRecordsNoStep) {
    // With every group held on every widget, the library change below has nowhere to go. The
    // update still succeeds, but with a different message and no undo step.
    for (HmiWidget& widget : target->widgets.MutableAll()) widget.component_appearance_overrides = 31;
    ChangeLibraryLamp();
    const std::size_t steps = target->undo_stack.size();
    std::string message;
    ASSERT_TRUE(Update("泵组", message)) << message;
    EXPECT_EQ(message, "已检查 6 个关联控件；所有可同步外观均保持本地，无需更新");
    EXPECT_EQ(target->undo_stack.size(), steps);
}

TEST_F(LinkedInstances, AnArchivedComponentCannotUpdateUntilRestored) {
    std::string message;
    ASSERT_TRUE(Archive(false, message)) << message;
    EXPECT_FALSE(Update("泵组", message));
    EXPECT_FALSE(message.empty());
    ASSERT_TRUE(Archive(true, message)) << message;
    // Changed only after the restore, so the update that follows has a real difference to apply.
    ChangeLibraryLamp();
    EXPECT_TRUE(Update("泵组", message)) << message;
    EXPECT_FALSE(Update("无此组件", message));
    // The component is still in the library here; renaming the source on every widget leaves no
    // instance that refers to it, which is a separate failure from an unknown name.
    for (HmiWidget& widget : target->widgets.MutableAll()) widget.component_source = "别的";
    EXPECT_FALSE(Update("泵组", message));
    EXPECT_EQ(message, "没有可更新的关联实例；组件已删除、类型改变或实例已解除关联");
}

}  // namespace
