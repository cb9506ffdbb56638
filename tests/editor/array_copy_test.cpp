/*
 * Checks copying the selected widgets into a grid: positions, stepped device addresses, new
 * groups, the selection afterwards and undo. Each test places widgets bound to a direct address,
 * selects them in the editor state and runs the copy through one helper that stores the refusal
 * text. The refusal table also checks that a rejected copy leaves the widgets, both id counters
 * and the undo stack as they were.
 */
#include <gtest/gtest.h>

#include <memory>

#include "editor/array_copy.h"
#include "editor/designer_project.h"
#include "editor/placed_widget.h"

namespace {

class ArrayCopy : public ::testing::Test, protected DesignerProject {
protected:
    void SetUp() override {
        // The refusal test calls SetUp again for each case, so this has to bring back a complete
        // starting state, including an empty selection and undo stack.
        Reset();
        model->widgets.clear();
        model->current_page_id = model->pages.front().id;
        HmiDevice device;
        device.id = 1;
        model->devices = {device};
    }

    HmiWidget& Direct(int id, float x, float y, int address) {
        HmiWidget& widget = PlaceWidget(*model, id, model->current_page_id, x, y);
        widget.direct_address = true;
        widget.read_device = widget.write_device = 1;
        widget.read_area = widget.write_area = "HD";
        widget.read_address = address;
        // The write address differs from the read address, and the tag id is set although the
        // widget is direct, so the tests can see which of these a copy steps, keeps or clears.
        widget.write_address = 500;
        widget.tag_id = 77;
        return widget;
    }

    bool Copy(int copies, int per_row, float horizontal, float vertical, int address_step) {
        return hmi::ArrayCopyWidgets(*model, *editor, copies, per_row, horizontal, vertical, address_step, message);
    }

    std::string message;
};

TEST_F(ArrayCopy, CopiesLandInTheGridWithSteppedAddressesAndOwnGroups) {
    Direct(1, 100, 100, 100).group_id = 4;
    Direct(2, 100, 200, 110).group_id = 4;
    editor->selected_widget_ids = {1, 2};
    ASSERT_TRUE(Copy(3, 3, 200, 80, 2)) << message;
    ASSERT_EQ(model->widgets.size(), 8u);
    // The original fills cell 0 and copy n goes to column n % 3 and row n / 3. Copy 2 lands at 100
    // + 2 * 200 = 500, and copy 3 starts the next row at 100, 100 + 80.
    const float expected[][2] = {{300, 100}, {500, 100}, {100, 180}};
    for (int k = 0; k < 3; ++k) {
        // Copies follow the two originals in pairs: index 2 + 2k is the first widget of copy k and
        // 3 + 2k is its partner.
        const HmiWidget& copy = model->widgets[2 + 2 * k];
        EXPECT_FLOAT_EQ(copy.x, expected[k][0]);
        EXPECT_FLOAT_EQ(copy.y, expected[k][1]);
        EXPECT_EQ(copy.read_address, 100 + 2 * (k + 1));
        EXPECT_EQ(copy.write_address, 500) << "with one address for both sides only the read side steps";
        EXPECT_EQ(copy.tag_id, 0);
        EXPECT_EQ(copy.name, model->widgets[0].name + " 副本");
        EXPECT_EQ(copy.group_id, model->widgets[3 + 2 * k].group_id) << "one group per copy";
        EXPECT_EQ(copy.group_id, 5 + k);
    }
    EXPECT_EQ(editor->selected_widget_ids.size(), 6u);
    EXPECT_EQ(editor->primary_widget_id, model->widgets.back().id);
    EXPECT_EQ(model->undo_stack.size(), 1u);
    ASSERT_TRUE(model->Undo());
    EXPECT_EQ(model->widgets.size(), 2u);
}

TEST_F(ArrayCopy, SeparateWriteAddressStepsToo) {
    Direct(1, 0, 0, 100).same_rw = false;
    editor->selected_widget_ids = {1};
    ASSERT_TRUE(Copy(2, 5, 10, 10, -3)) << message;
    // Index 2 is the second copy, so both sides move by 2 * -3: 100 becomes 94 and 500 becomes
    // 494.
    EXPECT_EQ(model->widgets[2].read_address, 94);
    EXPECT_EQ(model->widgets[2].write_address, 494);
}

TEST_F(ArrayCopy, RefusalsChangeNothing) {
    struct Case {
        int copies, per_row, step, address;
        bool direct;
        std::size_t existing;
        const char* message;
    };
    // In the third row 1000 copies of 10 widgets plus the 10 originals make 10010, above the cap
    // of 10000. In the fourth the addresses would be 60, 20 and -20, so the last copy alone causes
    // the refusal.
    const Case cases[] = {
        {1001, 3, 0, 100, true, 1, "复制数量无效，单次最多1000份，工程最多10000个控件"},
        {3, 0, 0, 100, true, 1, "复制数量无效，单次最多1000份，工程最多10000个控件"},
        {1000, 3, 0, 100, true, 10, "复制数量无效，单次最多1000份，工程最多10000个控件"},
        {3, 3, -40, 100, true, 1, "递增地址超出范围"},
        {3, 3, 1, 100, false, 1, "地址递增仅支持直接地址控件；公共变量绑定请先改为直接地址"},
    };
    for (const Case& c : cases) {
        SetUp();
        for (std::size_t i = 0; i < c.existing; ++i) {
            HmiWidget& widget = Direct(static_cast<int>(i + 1), 10, 10, c.address);
            widget.direct_address = c.direct;
            editor->selected_widget_ids.push_back(widget.id);
        }
        // Read after the widgets are placed, so a difference below can come only from the copy
        // call.
        const int counter = model->next_widget_id;
        const int groups = model->next_group_id;
        EXPECT_FALSE(Copy(c.copies, c.per_row, 10, 10, c.step));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(model->widgets.size(), c.existing);
        EXPECT_EQ(model->next_widget_id, counter);
        EXPECT_EQ(model->next_group_id, groups);
        EXPECT_TRUE(model->undo_stack.empty());
    }
    SetUp();
    // The model has only device 1, so a stepped read address on device 9 has nothing to belong to.
    Direct(1, 0, 0, 100).read_device = 9;
    editor->selected_widget_ids = {1};
    EXPECT_FALSE(Copy(1, 1, 0, 0, 1));
    EXPECT_EQ(message, "递增地址对应设备不存在");
    editor->selected_widget_ids.clear();
    EXPECT_FALSE(Copy(1, 1, 0, 0, 0));
    EXPECT_EQ(message, "请先选择控件");
}

}  // namespace
