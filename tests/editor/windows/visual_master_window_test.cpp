/*
 * Checks the window that stores a vector widget's look as a named master and links other widgets
 * to it. Most tests call the window's operations directly and then compare three things: the
 * model, the refusal message and the number of undo steps. The rest draw frames, or find a button
 * with the pointer and click it. The selected master and the name being typed live in the model
 * and the selected widget in the editor state, while a pending confirmation sits in window state
 * that outlasts a test and is reset in SetUp.
 */
#include <string>

#include <imgui_internal.h>

#include "editor/windows/visual_master_window.h"
#include "editor_window_test.h"

namespace {

// Two vector widgets lie on page 1 and a third on page 2, which the operations must treat as not
// selected. Their symbols 3, 7 and 8 all differ, so a look taken over from a master can be told
// from the widget's own. The leading :: in SetUp reaches the window state function, whose name the
// fixture shares.
class VisualMasterWindow : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        HmiPage second;
        second.id = 2;
        model->pages.push_back(second);
        source_id = AddVector(1, 3, "源图形");
        other_id = AddVector(1, 7, "阀门");
        far_id = AddVector(2, 8, "远端");
        ::VisualMasterWindow() = VisualMasterWindowState();
    }

    // Returns the id instead of a reference, because a later push_back or undo may move the
    // widgets.
    int AddVector(int page_id, int symbol, const char* name) {
        HmiWidget widget;
        widget.id = model->next_widget_id++;
        widget.page_id = page_id;
        widget.type = 9;
        widget.vector_symbol = symbol;
        widget.name = name;
        model->widgets.push_back(widget);
        return widget.id;
    }

    // Searches by id on each call, so the tests need not hold a reference across an undo. An
    // unknown id throws, which fails the test at the lookup instead of going on with a null
    // pointer.
    HmiWidget& Widget(int id) {
        if (HmiWidget* widget = model->widgets.FindIf([id](const HmiWidget& w) { return w.id == id; })) return *widget;
        throw std::logic_error("no widget");
    }

    void DrawFrame() {
        Frame([this](bool& changed) { hmi::DrawVisualMasters(*model, editor.primary_widget_id, changed); });
    }

    // Where the window's button with this label lies: the mouse walks over the window until the
    // button reports itself hovered. (-1, -1) when it is not there or disabled.
    ImVec2 FindButton(const char* label) {
        DrawFrame();
        ImGuiWindow* window = ImGui::FindWindowByName("外观母版");
        if (window == nullptr) return ImVec2(-1.0f, -1.0f);
        // Matches a button drawn at the top level of the window's ID stack; under a PushID or in a
        // child window the same label would give another ID.
        const ImGuiID id = window->GetID(label);
        // The grid is 12 pixels wide and 6 high, so a button at least that large is met by some
        // point. Each point needs its own frame, because ImGui works out the hovered item while
        // drawing.
        for (float y = window->Pos.y; y < window->Pos.y + window->Size.y; y += 6.0f) {
            for (float x = window->Pos.x; x < window->Pos.x + window->Size.x; x += 12.0f) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                DrawFrame();
                if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
            }
        }
        return ImVec2(-1.0f, -1.0f);
    }

    // Hover, press and release each get a frame of their own. ImGui buttons react on release by
    // default, and only if the press began on the same item.
    void Click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        DrawFrame();
        io.MouseDown[0] = true;
        DrawFrame();
        io.MouseDown[0] = false;
        DrawFrame();
    }

    int source_id = 0;
    int other_id = 0;
    int far_id = 0;
};

}  // namespace

TEST_F(VisualMasterWindow, CreateLinkUpdateDeleteAreOneUndoStepEach) {
    bool modified = false;
    editor.primary_widget_id = source_id;
    model->master_name_edit = "阀门外观";
    CreateMasterFromSelection(*model, editor.primary_widget_id, modified);
    ASSERT_TRUE(modified);
    ASSERT_EQ(model->visual_masters.size(), 1u);
    const int master_id = model->visual_masters[0].id;
    EXPECT_EQ(model->selected_master_id, master_id) << "the new master becomes the selected one";
    EXPECT_EQ(Widget(source_id).vector_master_id, 0) << "creating does not link the source";
    EXPECT_EQ(model->undo_stack.size(), 1u);

    modified = false;
    // Linking copies the master's look into the widget: its symbol changes from 7 to the 3 of the
    // source.
    RunMasterOperation(*model, MasterOperation::link, other_id, master_id, modified);
    EXPECT_TRUE(modified);
    EXPECT_EQ(Widget(other_id).vector_master_id, master_id);
    EXPECT_EQ(Widget(other_id).vector_symbol, 3);
    EXPECT_EQ(model->undo_stack.size(), 2u);

    // Changes the source directly on the model. The step count is read after the commit, so
    // whatever that commit records is not mistaken for a step of the update.
    Widget(source_id).vector_angle = 90.0f;
    model->CommitEdit();
    const std::size_t before_update = model->undo_stack.size();
    // Takes the source's present look into the master and passes it on to the linked widget, all
    // in one undo step.
    RunMasterOperation(*model, MasterOperation::update, source_id, master_id, modified);
    EXPECT_FLOAT_EQ(Widget(other_id).vector_angle, 90.0f);
    EXPECT_EQ(model->undo_stack.size(), before_update + 1);

    // Removal goes by the master alone, so the widget id is 0. Widgets linked to it are set back
    // to master 0, which means no link.
    RunMasterOperation(*model, MasterOperation::remove, 0, master_id, modified);
    EXPECT_TRUE(model->visual_masters.empty());
    EXPECT_EQ(Widget(other_id).vector_master_id, 0);
    EXPECT_FLOAT_EQ(Widget(other_id).vector_angle, 90.0f) << "the linked widget keeps the master's look";
    EXPECT_EQ(model->undo_stack.size(), before_update + 2);

    ASSERT_TRUE(model->Undo());
    ASSERT_EQ(model->visual_masters.size(), 1u);
    EXPECT_EQ(Widget(other_id).vector_master_id, master_id) << "undo restores master and link together";
    EXPECT_TRUE(model->master_message.empty());
}

TEST_F(VisualMasterWindow, RefusalsShowTheirMessageAndRecordNothing) {
    bool modified = false;
    editor.primary_widget_id = far_id;  // not on the current page
    model->master_name_edit = "外观";
    CreateMasterFromSelection(*model, editor.primary_widget_id, modified);
    EXPECT_EQ(model->master_message, "选择向量控件并填写唯一名称（1～120字节）；母版上限512项");

    editor.primary_widget_id = source_id;
    // Only the selection has changed and the name is the same, so this success shows that the
    // refusal above was about the page.
    CreateMasterFromSelection(*model, editor.primary_widget_id, modified);
    ASSERT_TRUE(model->master_message.empty()) << "success clears the last refusal";
    // Kept because the next creation moves the selection to the second master. The renames below
    // act on that second one, while the link attempt names the first.
    const int first = model->selected_master_id;
    editor.primary_widget_id = other_id;
    model->master_name_edit = "第二";
    CreateMasterFromSelection(*model, editor.primary_widget_id, modified);
    const std::size_t steps = model->undo_stack.size();

    modified = false;
    // The first master already has this name, so the rename is refused as a duplicate.
    model->master_name_edit = "外观";
    RenameSelectedMaster(*model, modified);
    EXPECT_FALSE(modified);
    EXPECT_EQ(model->master_message, "母版名称无效或重复");
    EXPECT_EQ(model->visual_masters[1].name, "第二");

    // A locked widget refuses the link although it is on the current page and the master is valid.
    // The step count is compared after both refusals, so it covers the rename as well.
    Widget(other_id).locked = true;
    RunMasterOperation(*model, MasterOperation::link, other_id, first, modified);
    EXPECT_EQ(model->master_message, "请选择当前页未固定的向量控件和有效母版");
    EXPECT_FALSE(modified);
    EXPECT_EQ(model->undo_stack.size(), steps);

    model->master_name_edit = "第二 改";
    RenameSelectedMaster(*model, modified);
    EXPECT_TRUE(modified);
    EXPECT_EQ(model->visual_masters[1].name, "第二 改");
    EXPECT_EQ(model->undo_stack.size(), steps + 1);
}

TEST_F(VisualMasterWindow, LinkWithoutASelectedMasterIsRefusedNotAnUnlink) {
    bool modified = false;
    editor.primary_widget_id = source_id;
    model->master_name_edit = "阀门外观";
    CreateMasterFromSelection(*model, editor.primary_widget_id, modified);
    const int master_id = model->selected_master_id;
    RunMasterOperation(*model, MasterOperation::link, other_id, master_id, modified);
    ASSERT_EQ(Widget(other_id).vector_master_id, master_id);
    const std::size_t steps = model->undo_stack.size();

    modified = false;
    // A widget stores 0 for having no master, so passing this value straight on as the link target
    // would undo the existing link.
    model->selected_master_id = 0;
    RunMasterOperation(*model, MasterOperation::link, other_id, model->selected_master_id, modified);
    EXPECT_EQ(model->master_message, "请选择当前页未固定的向量控件和有效母版");
    EXPECT_EQ(Widget(other_id).vector_master_id, master_id) << "the widget was unlinked";
    EXPECT_FALSE(modified);
    EXPECT_EQ(model->undo_stack.size(), steps);

    // Unlinking goes through its own function, which shows that the refusal above does not block
    // the intended way.
    editor.primary_widget_id = other_id;
    UnlinkSelectedWidget(*model, editor.primary_widget_id, modified);
    EXPECT_TRUE(modified);
    EXPECT_EQ(Widget(other_id).vector_master_id, 0) << "\"解除所选\" still unlinks";
    EXPECT_EQ(model->undo_stack.size(), steps + 1);
}

TEST_F(VisualMasterWindow, FramesFillTheNameFieldAndShowTheSelection) {
    bool modified = false;
    editor.primary_widget_id = source_id;
    model->master_name_edit = "甲";
    CreateMasterFromSelection(*model, editor.primary_widget_id, modified);
    editor.primary_widget_id = other_id;
    model->master_name_edit = "乙";
    CreateMasterFromSelection(*model, editor.primary_widget_id, modified);
    const std::size_t steps = model->undo_stack.size();

    model->show_visual_masters = true;
    // Creating the second master left it selected, so naming the first one here is a change of
    // selection the window has to notice.
    model->selected_master_id = model->visual_masters[0].id;
    model->master_name_edit = "typed";
    // Frame returns true when either the drawing or the commit reports a change, so false covers
    // both.
    EXPECT_FALSE(Frame([this](bool& changed) { hmi::DrawVisualMasters(*model, editor.primary_widget_id, changed); }));
    EXPECT_NE(ImGui::FindWindowByName("外观母版"), nullptr);
    EXPECT_EQ(model->master_name_edit, "甲") << "a new selection fills the name field";
    model->master_name_edit = "typed";
    Frame([this](bool& changed) { hmi::DrawVisualMasters(*model, editor.primary_widget_id, changed); });
    EXPECT_EQ(model->master_name_edit, "typed") << "the field keeps what is typed while the selection stays";
    EXPECT_EQ(model->undo_stack.size(), steps) << "quiet frames record nothing";

    EXPECT_EQ(SelectedWidgetCaption(*model, editor.primary_widget_id), "阀门");
    // The widget exists but lies on page 2, so the caption reads the same as for no selection.
    editor.primary_widget_id = far_id;
    EXPECT_EQ(SelectedWidgetCaption(*model, editor.primary_widget_id), "未选择");
    EXPECT_EQ(MasterListLine("甲", 3), "甲  · 3 个关联控件");
}

TEST_F(VisualMasterWindow, ButtonsWaitForTheSelectionTheyNeed) {
    const std::string widget = "请先在画布上选择一个向量控件";
    const std::string master = "请先在母版列表中选择一个母版";
    const std::string both = "请先在画布上选择一个向量控件，并在母版列表中选择一个母版";
    // Reads the primary widget at the time of the call, so the same lambda follows each change of
    // selection below.
    auto missing = [this](MasterSelectionNeed need) {
        return MissingMasterSelection(*model, editor.primary_widget_id, need);
    };

    // Nothing selected and no masters: "删除母版…" once offered to delete a nameless master
    // linked to every unlinked widget.
    EXPECT_EQ(missing(MasterSelectionNeed::master), master);
    EXPECT_EQ(missing(MasterSelectionNeed::widget), widget);
    EXPECT_EQ(missing(MasterSelectionNeed::widget_and_master), both);

    editor.primary_widget_id = far_id;
    EXPECT_EQ(missing(MasterSelectionNeed::widget), widget) << "a widget on another page is not selected here";
    editor.primary_widget_id = source_id;
    EXPECT_EQ(missing(MasterSelectionNeed::widget), "");
    EXPECT_EQ(missing(MasterSelectionNeed::widget_and_master), master);

    bool modified = false;
    model->master_name_edit = "阀门外观";
    CreateMasterFromSelection(*model, editor.primary_widget_id, modified);
    ASSERT_TRUE(modified);
    EXPECT_EQ(missing(MasterSelectionNeed::master), "");
    EXPECT_EQ(missing(MasterSelectionNeed::widget_and_master), "");
    // Now the master is there and the widget is not, so the text names just the missing half.
    editor.primary_widget_id = 0;
    EXPECT_EQ(missing(MasterSelectionNeed::widget_and_master), widget);

    // Undoing the creation leaves the selection naming a master that is gone.
    const int selected = model->selected_master_id;
    ASSERT_TRUE(model->Undo());
    // Set again by hand so that the check holds whatever the undo does to the selection. The id is
    // not zero but matches no master, which must count as none selected.
    model->selected_master_id = selected;
    EXPECT_EQ(missing(MasterSelectionNeed::master), master);
}

TEST_F(VisualMasterWindow, ADisabledDeleteButtonAsksNothing) {
    bool modified = false;
    editor.primary_widget_id = source_id;
    model->master_name_edit = "阀门外观";
    CreateMasterFromSelection(*model, editor.primary_widget_id, modified);
    model->show_visual_masters = true;
    // The search can only succeed while the button is enabled, so the position is taken now and
    // used again after the undo.
    const ImVec2 button = FindButton("删除母版…");
    ASSERT_GE(button.x, 0.0f) << "the enabled button was not found";

    // Undo leaves no master; the selection names the one that is gone.
    const int selected = model->selected_master_id;
    ASSERT_TRUE(model->Undo());
    model->selected_master_id = selected;
    Click(button);
    EXPECT_EQ(::VisualMasterWindow().pending, MasterOperation::none) << "no confirmation for a master that is gone";

    // Clicking the same spot with the master restored opens the confirmation. This shows that the
    // position still meets the button and that the silent click above was due to the button being
    // disabled.
    ASSERT_TRUE(model->Redo());
    model->selected_master_id = selected;
    Click(button);
    EXPECT_EQ(::VisualMasterWindow().pending, MasterOperation::remove) << "with a master selected it asks";
}
