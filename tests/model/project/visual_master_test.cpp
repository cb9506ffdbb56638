/*
 * Exercises the shared appearances that vector widgets can link to: creating, linking, updating,
 * renaming and deleting them, and drawing a copy with one. The fixture sets up widgets on two
 * pages, and the tests then check the model's lists, the error text and the length of the undo
 * stack. A successful change is expected to make one undo step and a refusal none, so the tests
 * often note the stack size first and compare with it afterwards.
 */
#include <gtest/gtest.h>

#include "project_model_test_support.h"

namespace {

// The tests expect this one text for a widget on another page, a duplicate name and a full list,
// so it lists the conditions together.
constexpr const char* kCreateRefused = "选择向量控件并填写唯一名称（1～120字节）；母版上限512项";
constexpr const char* kLinkRefused = "请选择当前页未固定的向量控件和有效母版";
constexpr const char* kUpdateRefused = "更新来源必须为当前页的独立向量控件；先复制或解除关联后编辑";

// Two vector widgets on page 1 and one on page 2, with symbols 3, 7 and 8. The source alone gets
// an angle and a foreground here, so a look copied from it can be recognised on the others.
class VisualMasters : public ::testing::Test {
protected:
    void SetUp() override {
        hmi = MakeModel();
        HmiPage second;
        second.id = 2;
        hmi->pages.push_back(second);
        source_id = AddVectorWidget(*hmi, 1, 3).id;
        // back() is the source only until the next widget is added, so these two lines must stay
        // ahead of the next call.
        hmi->widgets.back().vector_angle = 45.0f;
        hmi->widgets.back().foreground = 0xff0000ffu;
        other_id = AddVectorWidget(*hmi, 1, 7).id;
        far_id = AddVectorWidget(*hmi, 2, 8).id;
    }

    // Looks the widget up again on each call, so a test need not hold a reference across calls
    // that change the list. A missing id throws and fails the test.
    HmiWidget& Widget(int id) {
        if (HmiWidget* widget = hmi->widgets.FindIf([id](const HmiWidget& w) { return w.id == id; })) return *widget;
        throw std::logic_error("no widget");
    }

    std::unique_ptr<TestProjectModel> hmi;
    int source_id = 0;
    int other_id = 0;
    int far_id = 0;
    std::string error;
};

}  // namespace

TEST_F(VisualMasters, CreateIsOneUndoStepAndDoesNotLinkTheSource) {
    // Old text is put in so that a successful call is seen to clear it.
    error = "old";
    const int id = hmi->CreateVisualMaster(source_id, "阀门", error);
    ASSERT_EQ(id, 1);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(hmi->next_visual_master_id, 2);
    ASSERT_EQ(hmi->visual_masters.size(), 1u);
    EXPECT_EQ(hmi->visual_masters[0].appearance.symbol, 3);
    EXPECT_EQ(hmi->visual_masters[0].appearance.angle, 45.0f);
    EXPECT_EQ(Widget(source_id).vector_master_id, 0);
    EXPECT_EQ(hmi->undo_stack.size(), 1u);
    ASSERT_TRUE(hmi->Undo());
    EXPECT_TRUE(hmi->visual_masters.empty());
    EXPECT_EQ(hmi->next_visual_master_id, 2) << "undo does not lower the counter";
}

TEST_F(VisualMasters, CreateRefusals) {
    EXPECT_EQ(hmi->CreateVisualMaster(far_id, "远处", error), 0) << "widget not on the current page";
    EXPECT_EQ(error, kCreateRefused);
    // An image path is enough to stop the widget counting as a vector widget.
    Widget(other_id).image_path = "pump.png";
    EXPECT_EQ(hmi->CreateVisualMaster(other_id, "图片", error), 0) << "not a vector widget";
    // One byte over the limit, blanks alone, a control character and an empty name.
    for (const std::string& name : {std::string(121, 'a'), std::string("   "), std::string("a\tb"), std::string()}) {
        EXPECT_EQ(hmi->CreateVisualMaster(source_id, name, error), 0) << name.size();
    }
    EXPECT_EQ(hmi->CreateVisualMaster(source_id, std::string(120, 'a'), error), 1);
    EXPECT_EQ(hmi->CreateVisualMaster(source_id, std::string(120, 'a'), error), 0) << "duplicate name";
    EXPECT_EQ(error, kCreateRefused);

    // The name is fine here, so the check of the drawing itself is reached, and it has its own
    // message.
    Widget(source_id).vector_stroke = 20.0f;
    EXPECT_EQ(hmi->CreateVisualMaster(source_id, "粗线", error), 0);
    EXPECT_EQ(error, "图形参数无效，无法创建母版");

    // The missing engineer right is what this case is about, so the stroke is taken back from the
    // refused 20.
    hmi->engineer = false;
    Widget(source_id).vector_stroke = 2.0f;
    EXPECT_EQ(hmi->CreateVisualMaster(source_id, "无权限", error), 0);
    EXPECT_EQ(hmi->undo_stack.size(), 1u) << "refusals make no edit step";
}

TEST_F(VisualMasters, FiveHundredTwelfthIsTheLast) {
    // Fills the list directly, advancing the counter as it goes so that ids stay unique. With 511
    // present, the next create takes the last place.
    for (int i = 0; i < 511; ++i) {
        HmiVisualMaster master;
        master.id = hmi->next_visual_master_id++;
        master.name = "m" + std::to_string(i);
        hmi->visual_masters.push_back(master);
    }
    EXPECT_NE(hmi->CreateVisualMaster(source_id, "第512", error), 0);
    EXPECT_EQ(hmi->CreateVisualMaster(source_id, "第513", error), 0);
    EXPECT_EQ(error, kCreateRefused);
}

TEST_F(VisualMasters, LinkAppliesLookAndUnlinkKeepsIt) {
    const int master = hmi->CreateVisualMaster(source_id, "阀门", error);
    // Counted after the create, which made a step of its own.
    const std::size_t steps = hmi->undo_stack.size();
    ASSERT_TRUE(hmi->LinkVisualMaster(other_id, master, error));
    EXPECT_EQ(Widget(other_id).vector_master_id, master);
    EXPECT_EQ(Widget(other_id).vector_symbol, 3);
    EXPECT_EQ(Widget(other_id).foreground, 0xff0000ffu);
    EXPECT_EQ(hmi->undo_stack.size(), steps + 1);

    // Master id 0 asks for the link to be removed.
    ASSERT_TRUE(hmi->LinkVisualMaster(other_id, 0, error));
    EXPECT_EQ(Widget(other_id).vector_master_id, 0);
    EXPECT_EQ(Widget(other_id).vector_symbol, 3) << "the master's look stays after unlinking";
    EXPECT_EQ(hmi->undo_stack.size(), steps + 2);

    Widget(other_id).locked = true;
    EXPECT_FALSE(hmi->LinkVisualMaster(other_id, master, error));
    EXPECT_EQ(error, kLinkRefused);
    // Unlocked again, so the refusals below come from the unknown master ids and from the widget's
    // page, not from the lock.
    Widget(other_id).locked = false;
    EXPECT_FALSE(hmi->LinkVisualMaster(other_id, 99, error));
    EXPECT_FALSE(hmi->LinkVisualMaster(other_id, -1, error));
    EXPECT_FALSE(hmi->LinkVisualMaster(far_id, master, error));
    EXPECT_EQ(hmi->undo_stack.size(), steps + 2);
}

TEST_F(VisualMasters, UpdateReachesLockedWidgetsOnOtherPages) {
    const int master = hmi->CreateVisualMaster(source_id, "阀门", error);
    ASSERT_TRUE(hmi->LinkVisualMaster(other_id, master, error));
    // The link is written straight into the record because LinkVisualMaster refuses a widget on
    // another page.
    Widget(far_id).vector_master_id = master;
    Widget(far_id).locked = true;

    Widget(source_id).vector_angle = 90.0f;
    const std::size_t steps = hmi->undo_stack.size();
    // One step covers the master and the linked widgets together, wherever they are.
    ASSERT_TRUE(hmi->UpdateVisualMaster(master, source_id, error));
    EXPECT_EQ(hmi->visual_masters[0].appearance.angle, 90.0f);
    EXPECT_EQ(Widget(other_id).vector_angle, 90.0f);
    EXPECT_EQ(Widget(far_id).vector_angle, 90.0f);
    EXPECT_TRUE(EndsWith(LastLogLine(), "[INFO] [HmiMaster] appearance updated id=1"));
    EXPECT_EQ(hmi->undo_stack.size(), steps + 1);

    EXPECT_FALSE(hmi->UpdateVisualMaster(master, other_id, error)) << "source itself linked";
    EXPECT_EQ(error, kUpdateRefused);
    EXPECT_FALSE(hmi->UpdateVisualMaster(5, source_id, error));
}

TEST_F(VisualMasters, DeleteLeavesLinkedWidgetsWithTheLook) {
    const int master = hmi->CreateVisualMaster(source_id, "阀门", error);
    const int keeper = hmi->CreateVisualMaster(other_id, "泵", error);
    ASSERT_TRUE(hmi->LinkVisualMaster(other_id, master, error));
    const int third_id = AddVectorWidget(*hmi, 1, 12).id;
    ASSERT_TRUE(hmi->LinkVisualMaster(third_id, master, error));
    // Setting the field alone leaves symbol 8 on this widget. It is expected to show 3 below, so
    // deleting must apply the master's look before it clears the link.
    Widget(far_id).vector_master_id = master;
    ASSERT_EQ(hmi->CountMasterLinks(master), 3);

    const std::size_t steps = hmi->undo_stack.size();
    ASSERT_TRUE(hmi->DeleteVisualMaster(master, error));
    EXPECT_EQ(hmi->undo_stack.size(), steps + 1);
    ASSERT_EQ(hmi->visual_masters.size(), 1u);
    EXPECT_EQ(hmi->visual_masters[0].id, keeper);
    for (int id : {other_id, third_id, far_id}) {
        EXPECT_EQ(Widget(id).vector_master_id, 0) << id;
        EXPECT_EQ(Widget(id).vector_symbol, 3) << id;
    }
    EXPECT_FALSE(hmi->DeleteVisualMaster(master, error));
    EXPECT_EQ(error, "母版不存在或没有编辑权限");

    ASSERT_TRUE(hmi->Undo());
    EXPECT_EQ(hmi->visual_masters.size(), 2u);
    EXPECT_EQ(hmi->CountMasterLinks(master), 3) << "undo restores masters and links together";
}

TEST_F(VisualMasters, RenameRules) {
    const int valve = hmi->CreateVisualMaster(source_id, "阀门", error);
    hmi->CreateVisualMaster(other_id, "泵", error);
    const std::size_t steps = hmi->undo_stack.size();
    EXPECT_FALSE(hmi->RenameVisualMaster(valve, "泵", error));
    EXPECT_EQ(error, "母版名称无效或重复");
    EXPECT_FALSE(hmi->RenameVisualMaster(valve, "  ", error));
    EXPECT_TRUE(hmi->RenameVisualMaster(valve, "阀门", error)) << "its own name is not a duplicate";
    EXPECT_TRUE(hmi->RenameVisualMaster(valve, "主阀", error));
    EXPECT_EQ(hmi->visual_masters[0].name, "主阀");
    // Two renames were accepted but there is one step, since the first left the name as it was.
    EXPECT_EQ(hmi->undo_stack.size(), steps + 1);
}

TEST_F(VisualMasters, CopyWithMasterUsesTheMastersLookOrAPlainCopy) {
    const int master = hmi->CreateVisualMaster(source_id, "阀门", error);
    // A copy is linked, not the widget in the model, which keeps symbol 7.
    HmiWidget linked = Widget(other_id);
    linked.vector_master_id = master;
    const HmiWidget drawn = hmi->CopyWidgetWithMaster(linked);
    EXPECT_EQ(drawn.vector_symbol, 3);
    EXPECT_EQ(drawn.vector_master_id, master);
    // No master has this id, so the copy comes back unchanged, dead link included.
    linked.vector_master_id = 42;
    EXPECT_EQ(hmi->CopyWidgetWithMaster(linked), linked);
}

TEST_F(VisualMasters, PendingFrameEditIsCommittedSeparately) {
    // The create call finds an edit already open. It has to commit that one before starting its
    // own, or undoing the master would also take back the page name.
    hmi->BeginEdit();
    hmi->pages[0].name = "改名";
    ASSERT_NE(hmi->CreateVisualMaster(source_id, "阀门", error), 0);
    ASSERT_EQ(hmi->undo_stack.size(), 2u) << "the open frame edit and the master are two steps";
    ASSERT_TRUE(hmi->Undo());
    EXPECT_TRUE(hmi->visual_masters.empty());
    EXPECT_EQ(hmi->pages[0].name, "改名");
}
