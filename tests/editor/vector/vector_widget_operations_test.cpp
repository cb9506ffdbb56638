/*
 * Inserts library symbols as widgets, swaps the symbol of an existing widget and stores custom
 * paths, checking what each operation changes and when it refuses. The fixture's short wrappers
 * call the operations on one model and keep their latest message for comparison. Refusals must
 * leave the widgets and the undo stack as they were, while a success adds exactly one undo step.
 * The last test needs no model: it checks the library's search filter and the column count of its
 * grid.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "editor/placed_widget.h"
#include "editor/vector/vector_library_window.h"
#include "editor/vector/vector_widget_operations.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"

namespace {

// Symbols are numbered 0 to 24, so -1 and 25 serve below as the nearest invalid numbers.
constexpr int kPump = 0;
constexpr int kHome = 20;

class VectorWidgetOperations : public ::testing::Test {
protected:
    // A second page with id 2 gives the tests a place for a widget that exists but is not on the
    // current page.
    void SetUp() override {
        model->current_page_id = model->pages.front().id;
        HmiPage second;
        second.id = 2;
        model->pages.push_back(second);
    }

    bool Insert(int symbol, float x, float y) { return hmi::InsertVectorWidget(*model, editor, symbol, x, y, message); }
    bool Replace(int widget_id, int symbol) { return hmi::ReplaceVectorSymbol(*model, widget_id, symbol, message); }
    bool SetPath(int widget_id, const HmiCustomPath& path) {
        return hmi::SetWidgetCustomPath(*model, widget_id, path, message);
    }

    // Returns a reference into the model's widget vector. Placing another widget may move the
    // elements, so finish with one widget before making the next, and read it from the model again
    // afterwards.
    HmiWidget& Image(int id, int symbol, int page = 1) {
        HmiWidget& widget = PlaceWidget(*model, id, page, 10, 10);
        widget.type = kHmiWidgetImage;
        widget.vector_symbol = symbol;
        return widget;
    }

    std::unique_ptr<TestProjectModel> model = MakeModel();
    hmi::EditorState editor;
    std::string message = "old";
};

TEST_F(VectorWidgetOperations, InsertAtThePageCentreIsOneSelectedUndoStep) {
    PlaceWidget(*model, 11, 1, 0, 0);
    // The point is the top left corner of a 100 x 100 symbol centred on the page: (1280 - 100) / 2
    // = 590 and (720 - 100) / 2 = 310. On the 80 x 60 page the same sum gives -10 and -20, which
    // is raised to 0.
    const ImVec2 centre = VectorInsertPoint(model->pages.front());
    EXPECT_FLOAT_EQ(centre.x, 590);
    EXPECT_FLOAT_EQ(centre.y, 310);
    HmiPage small;
    small.design_width = 80;
    small.design_height = 60;
    EXPECT_FLOAT_EQ(VectorInsertPoint(small).x, 0);
    EXPECT_FLOAT_EQ(VectorInsertPoint(small).y, 0);

    model->BeginEdit();  // the frame's own transaction is closed first
    ASSERT_TRUE(Insert(kPump, centre.x, centre.y));
    EXPECT_EQ(message, "");
    const HmiWidget& added = model->widgets.back();
    EXPECT_EQ(added.id, 12);
    EXPECT_EQ(added.name, "泵12");
    EXPECT_EQ(added.type, kHmiWidgetImage);
    EXPECT_EQ(added.vector_symbol, kPump);
    EXPECT_EQ(added.text, "");
    EXPECT_FLOAT_EQ(added.x, 590);
    EXPECT_FLOAT_EQ(added.width, 100);
    EXPECT_FLOAT_EQ(added.height, 100);
    EXPECT_TRUE(added.background_transparent);
    EXPECT_EQ(model->next_widget_id, 13);
    EXPECT_EQ(editor.primary_widget_id, 12);
    EXPECT_EQ(editor.selected_widget_ids, std::vector<int>{12});
    EXPECT_TRUE(model->edit_pending) << "the frame's transaction is open again for what follows";
    // The transaction opened before the insert held no change of its own, so it leaves no step
    // behind and the insert is the only one.
    ASSERT_EQ(model->undo_stack.size(), 1u);
    ASSERT_TRUE(model->Undo());
    EXPECT_EQ(model->widgets.size(), 1u);
}

TEST_F(VectorWidgetOperations, InsertRefusesOutsideThePageAndPastTheCaps) {
    EXPECT_TRUE(Insert(kPump, 1280, 720)) << "the page's far edge is on the page";
    struct Case {
        int symbol;
        float x, y;
        const char* message;
    };
    const char* refused = "没有编辑权限、符号/位置无效或达到10000控件上限";
    // Two kinds of refusal are told apart. A point past the right or bottom edge is reported as
    // outside the page; a negative or NaN coordinate, or a symbol outside 0 to 24, gets the
    // general message. NaN needs a row of its own because every ordered comparison with it is
    // false, so a plain test for less than zero would let it through.
    const Case cases[] = {
        {kPump, 1281, 0, "插入位置不在当前页面"},
        {kPump, 0, 721, "插入位置不在当前页面"},
        {-1, 0, 0, refused},
        {25, 0, 0, refused},
        {kPump, -1, 0, refused},
        {kPump, 0, std::numeric_limits<float>::quiet_NaN(), refused},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Insert(c.symbol, c.x, c.y)) << c.x << "," << c.y;
        EXPECT_EQ(message, c.message) << c.symbol << " " << c.x << "," << c.y;
    }
    // A current page id that no page has gives the same message as a point off the page.
    model->current_page_id = 99;
    EXPECT_FALSE(Insert(kPump, 0, 0));
    EXPECT_EQ(message, "插入位置不在当前页面");
    model->current_page_id = 1;

    // The widget from the accepted insert now holds the largest int, so there is no higher number
    // to hand out.
    model->widgets.back().id = 2147483647;
    EXPECT_FALSE(Insert(kPump, 0, 0));
    EXPECT_EQ(message, "控件编号已达上限");

    // Exactly at the cap: one more widget would be number 10001.
    model->widgets = std::vector<HmiWidget>(10000);
    EXPECT_FALSE(Insert(kPump, 0, 0));
    EXPECT_EQ(message, refused);
    model->widgets.clear();
    model->engineer = false;
    EXPECT_FALSE(Insert(kPump, 0, 0));
    EXPECT_EQ(message, refused);
    EXPECT_TRUE(model->widgets.empty());
    // The single step belongs to the accepted insert at the top of the test.
    EXPECT_EQ(model->undo_stack.size(), 1u) << "refusals add no undo step";
}

TEST_F(VectorWidgetOperations, ReplacingAPictureDropsItsBindingsButASymbolKeepsThem) {
    // A symbol of -1 marks an ordinary picture, shown from its image path. Its bindings were made
    // for that picture, so they go when a symbol takes its place.
    HmiWidget& picture = Image(5, -1);
    picture.image_path = "img/a.png";
    picture.tag_id = 3;
    picture.write_tag_id = 4;
    picture.direct_address = true;
    picture.vector_state_color = true;
    HmiWidget& symbol = Image(6, kPump);
    symbol.tag_id = 3;
    symbol.vector_state_color = true;

    ASSERT_TRUE(Replace(5, kHome));
    ASSERT_TRUE(Replace(6, kHome));
    // Both widgets are looked up again here, by position in the list, to read the state the model
    // holds after the replacements.
    const HmiWidget& was_picture = model->widgets[0];
    EXPECT_EQ(was_picture.vector_symbol, kHome);
    EXPECT_EQ(was_picture.image_path, "");
    EXPECT_EQ(was_picture.tag_id, 0);
    EXPECT_EQ(was_picture.write_tag_id, 0);
    EXPECT_FALSE(was_picture.direct_address);
    EXPECT_FALSE(was_picture.vector_state_color);
    EXPECT_TRUE(was_picture.background_transparent);
    const HmiWidget& was_symbol = model->widgets[1];
    EXPECT_EQ(was_symbol.vector_symbol, kHome);
    EXPECT_EQ(was_symbol.tag_id, 3);
    EXPECT_TRUE(was_symbol.vector_state_color);
    EXPECT_EQ(model->undo_stack.size(), 2u);
}

TEST_F(VectorWidgetOperations, ReplaceRefusesWidgetsThatAreNotFreeVectorsOfThisPage) {
    Image(1, kPump).vector_master_id = 4;
    Image(2, kPump).locked = true;
    Image(3, kPump).type = kHmiWidgetButton;
    Image(4, kPump, 2);
    Image(5, kPump);
    const std::vector<HmiWidget> before = model->widgets;
    // Each id breaks one condition: 1 is linked to a master, 2 is locked, 3 is a button, 4 is on
    // the other page and 77 does not exist.
    for (int id : {1, 2, 3, 4, 77}) {
        EXPECT_FALSE(Replace(id, kHome)) << id;
        EXPECT_EQ(message, "请选择当前页未固定、未关联母版的图片/向量控件；不会把按钮改成装饰图形");
    }
    // Widget 5 meets all the conditions, so this refusal comes from the symbol number alone.
    EXPECT_FALSE(Replace(5, 25));
    EXPECT_EQ(model->widgets, before);
    EXPECT_TRUE(model->undo_stack.empty());
}

TEST_F(VectorWidgetOperations, SetCustomPathTakesOnlyValidPathsOfEditableCustomPathWidgets) {
    Image(1, 24);
    Image(2, kPump);
    Image(3, 24).locked = true;
    // A path is closed unless told otherwise, so removing one corner of the triangle leaves two
    // points, one short of the minimum for a closed path.
    HmiCustomPath triangle;
    triangle.points = {{0, 0}, {100, 0}, {50, 100}};
    HmiCustomPath two_closed = triangle;
    two_closed.points.pop_back();
    const std::string refusal =
        "请选择当前页未固定、未关联母版的自定义路径；闭合至少3点，开放至少2点，上限128点，坐标0～100";
    // Again one fault at a time: widget 2 is a pump and not a custom path, widget 3 is locked, and
    // widget 1 is fine but gets the path that is too short.
    for (const auto& [id, path] :
         std::vector<std::pair<int, HmiCustomPath>>{{2, triangle}, {3, triangle}, {1, two_closed}}) {
        EXPECT_FALSE(SetPath(id, path)) << id;
        EXPECT_EQ(message, refusal);
    }
    ASSERT_TRUE(SetPath(1, triangle));
    EXPECT_EQ(model->widgets[0].custom_path, triangle);
    EXPECT_EQ(model->undo_stack.size(), 1u);
}

TEST(VectorLibraryFilter, SearchesNameAndKeywordCaseSensitivelyWithinTheCategory) {
    const auto shown = [](int category, const char* search) {
        std::vector<int> symbols;
        for (int s = 0; s < 25; ++s)
            if (VectorSymbolShown(s, category, search)) symbols.push_back(s);
        return symbols;
    };
    // Category 0 lets all 25 symbols through, so these lines test the search text by itself.
    EXPECT_EQ(shown(0, "pump"), std::vector<int>{kPump});
    EXPECT_EQ(shown(0, "泵"), std::vector<int>{kPump});
    EXPECT_TRUE(shown(0, "PUMP").empty());
    EXPECT_EQ(shown(0, "").size(), 25u);
    EXPECT_EQ(shown(4, ""), (std::vector<int>{16, 20, 21, 24}));
    EXPECT_EQ(shown(4, "home"), std::vector<int>{kHome});
    EXPECT_TRUE(shown(4, "pump").empty());
    // A query may take in the end of the name and the start of the keyword at once.
    EXPECT_EQ(shown(0, "泵 p"), std::vector<int>{kPump});
    // Even a grid without any width gets one column. At 199 pixels the second tile lacks a single
    // pixel, since 96 + 8 + 96 = 200.
    EXPECT_EQ(VectorGridColumns(0), 1);
    EXPECT_EQ(VectorGridColumns(199), 1);
    EXPECT_EQ(VectorGridColumns(200), 2) << "two 96 px tiles and the 8 px gap between them";
}

}  // namespace
