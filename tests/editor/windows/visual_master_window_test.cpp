#include <string>

#include <imgui_internal.h>

#include "editor/windows/visual_master_window.h"
#include "window_test_support.h"

namespace {

class VisualMasterWindow : public ModelWindowTest {
protected:
    void SetUp() override {
        ModelWindowTest::SetUp();
        HmiPage second;
        second.id = 2;
        hmi->pages.push_back(second);
        source_id = AddVector(1, 3, "源图形");
        other_id = AddVector(1, 7, "阀门");
        far_id = AddVector(2, 8, "远端");
        ::VisualMasterWindow() = VisualMasterWindowState();
    }

    int AddVector(int page_id, int symbol, const char* name) {
        HmiWidget widget;
        widget.id = hmi->next_widget_id++;
        widget.page_id = page_id;
        widget.type = 9;
        widget.vector_symbol = symbol;
        widget.name = name;
        hmi->widgets.push_back(widget);
        return widget.id;
    }

    HmiWidget& Widget(int id) {
        for (HmiWidget& widget : hmi->widgets) {
            if (widget.id == id) return widget;
        }
        throw std::logic_error("no widget");
    }

    int source_id = 0;
    int other_id = 0;
    int far_id = 0;
};

}  // namespace

TEST_F(VisualMasterWindow, CreateLinkUpdateDeleteAreOneUndoStepEach) {
    bool modified = false;
    hmi->primary_widget_id = source_id;
    hmi->master_name_edit = "阀门外观";
    CreateMasterFromSelection(*hmi, modified);
    ASSERT_TRUE(modified);
    ASSERT_EQ(hmi->visual_masters.size(), 1u);
    const int master_id = hmi->visual_masters[0].id;
    EXPECT_EQ(hmi->selected_master_id, master_id) << "the new master becomes the selected one";
    EXPECT_EQ(Widget(source_id).vector_master_id, 0) << "creating does not link the source";
    EXPECT_EQ(hmi->undo_stack.size(), 1u);

    modified = false;
    RunMasterOperation(*hmi, MasterOperation::link, other_id, master_id, modified);
    EXPECT_TRUE(modified);
    EXPECT_EQ(Widget(other_id).vector_master_id, master_id);
    EXPECT_EQ(Widget(other_id).vector_symbol, 3);
    EXPECT_EQ(hmi->undo_stack.size(), 2u);

    Widget(source_id).vector_angle = 90.0f;
    hmi->CommitEdit();
    const std::size_t before_update = hmi->undo_stack.size();
    RunMasterOperation(*hmi, MasterOperation::update, source_id, master_id, modified);
    EXPECT_FLOAT_EQ(Widget(other_id).vector_angle, 90.0f);
    EXPECT_EQ(hmi->undo_stack.size(), before_update + 1);

    RunMasterOperation(*hmi, MasterOperation::remove, 0, master_id, modified);
    EXPECT_TRUE(hmi->visual_masters.empty());
    EXPECT_EQ(Widget(other_id).vector_master_id, 0);
    EXPECT_FLOAT_EQ(Widget(other_id).vector_angle, 90.0f) << "the linked widget keeps the master's look";
    EXPECT_EQ(hmi->undo_stack.size(), before_update + 2);

    ASSERT_TRUE(hmi->Undo());
    ASSERT_EQ(hmi->visual_masters.size(), 1u);
    EXPECT_EQ(Widget(other_id).vector_master_id, master_id) << "undo restores master and link together";
    EXPECT_TRUE(hmi->master_message.empty());
}

TEST_F(VisualMasterWindow, RefusalsShowTheirMessageAndRecordNothing) {
    bool modified = false;
    hmi->primary_widget_id = far_id;  // not on the current page
    hmi->master_name_edit = "外观";
    CreateMasterFromSelection(*hmi, modified);
    EXPECT_EQ(hmi->master_message, "选择向量控件并填写唯一名称（1～120字节）；母版上限512项");

    hmi->primary_widget_id = source_id;
    CreateMasterFromSelection(*hmi, modified);
    ASSERT_TRUE(hmi->master_message.empty()) << "success clears the last refusal";
    const int first = hmi->selected_master_id;
    hmi->primary_widget_id = other_id;
    hmi->master_name_edit = "第二";
    CreateMasterFromSelection(*hmi, modified);
    const std::size_t steps = hmi->undo_stack.size();

    modified = false;
    hmi->master_name_edit = "外观";
    RenameSelectedMaster(*hmi, modified);
    EXPECT_FALSE(modified);
    EXPECT_EQ(hmi->master_message, "母版名称无效或重复");
    EXPECT_EQ(hmi->visual_masters[1].name, "第二");

    Widget(other_id).locked = true;
    RunMasterOperation(*hmi, MasterOperation::link, other_id, first, modified);
    EXPECT_EQ(hmi->master_message, "请选择当前页未固定的向量控件和有效母版");
    EXPECT_FALSE(modified);
    EXPECT_EQ(hmi->undo_stack.size(), steps);

    hmi->master_name_edit = "第二 改";
    RenameSelectedMaster(*hmi, modified);
    EXPECT_TRUE(modified);
    EXPECT_EQ(hmi->visual_masters[1].name, "第二 改");
    EXPECT_EQ(hmi->undo_stack.size(), steps + 1);
}

TEST_F(VisualMasterWindow, LinkWithoutASelectedMasterIsRefusedNotAnUnlink) {
    bool modified = false;
    hmi->primary_widget_id = source_id;
    hmi->master_name_edit = "阀门外观";
    CreateMasterFromSelection(*hmi, modified);
    const int master_id = hmi->selected_master_id;
    RunMasterOperation(*hmi, MasterOperation::link, other_id, master_id, modified);
    ASSERT_EQ(Widget(other_id).vector_master_id, master_id);
    const std::size_t steps = hmi->undo_stack.size();

    modified = false;
    hmi->selected_master_id = 0;
    RunMasterOperation(*hmi, MasterOperation::link, other_id, hmi->selected_master_id, modified);
    EXPECT_EQ(hmi->master_message, "请选择当前页未固定的向量控件和有效母版");
    EXPECT_EQ(Widget(other_id).vector_master_id, master_id) << "the widget was unlinked";
    EXPECT_FALSE(modified);
    EXPECT_EQ(hmi->undo_stack.size(), steps);

    hmi->primary_widget_id = other_id;
    UnlinkSelectedWidget(*hmi, modified);
    EXPECT_TRUE(modified);
    EXPECT_EQ(Widget(other_id).vector_master_id, 0) << "\"解除所选\" still unlinks";
    EXPECT_EQ(hmi->undo_stack.size(), steps + 1);
}

TEST_F(VisualMasterWindow, FramesFillTheNameFieldAndShowTheSelection) {
    bool modified = false;
    hmi->primary_widget_id = source_id;
    hmi->master_name_edit = "甲";
    CreateMasterFromSelection(*hmi, modified);
    hmi->primary_widget_id = other_id;
    hmi->master_name_edit = "乙";
    CreateMasterFromSelection(*hmi, modified);
    const std::size_t steps = hmi->undo_stack.size();

    hmi->show_visual_masters = true;
    hmi->selected_master_id = hmi->visual_masters[0].id;
    hmi->master_name_edit = "typed";
    EXPECT_FALSE(Frame([this](bool& changed) { hmi->DrawVisualMasters(changed); }));
    EXPECT_NE(ImGui::FindWindowByName("外观母版"), nullptr);
    EXPECT_EQ(hmi->master_name_edit, "甲") << "a new selection fills the name field";
    hmi->master_name_edit = "typed";
    Frame([this](bool& changed) { hmi->DrawVisualMasters(changed); });
    EXPECT_EQ(hmi->master_name_edit, "typed") << "the field keeps what is typed while the selection stays";
    EXPECT_EQ(hmi->undo_stack.size(), steps) << "quiet frames record nothing";

    EXPECT_EQ(SelectedWidgetCaption(*hmi), "阀门");
    hmi->primary_widget_id = far_id;
    EXPECT_EQ(SelectedWidgetCaption(*hmi), "未选择");
    EXPECT_EQ(MasterListLine("甲", 3), "甲  · 3 个关联控件");
}
