// The window "向量图库" driven with the pointer: which commands it offers, choosing a tile,
// inserting it, and a tile dragged towards the designer.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <memory>
#include <string>

#include "editor/editor_state.h"
#include "editor/vector/vector_library_window.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"
#include "test_vector_host.h"

namespace {

constexpr const char* kLibraryTitle = "向量图库";

class VectorLibraryWindow : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        model = MakeModel();
        editor = std::make_unique<hmi::EditorState>();
        model->current_page_id = 1;
        editor->show_vector_library = true;
        // Plays the part of one editor frame for every step of the driver. The edit is committed
        // only while the left button is up, so a press held over several frames stays within one
        // transaction.
        driver = std::make_unique<PointerDriver>(kLibraryTitle, [this] {
            model->BeginEdit();
            hmi::DrawVectorLibrary(*model, *editor, host, modified);
            if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) model->CommitEdit();
        });
        driver->Step();
    }

    // The driver goes first because its callback uses the model and the editor; the base class
    // closes down the GUI last.
    void TearDown() override {
        driver.reset();
        editor.reset();
        model.reset();
        HeadlessGuiTest::TearDown();
    }

    // Whether the button is there and can be pressed.
    bool Offered(const char* label) {
        // Find gives a negative x for an item that was not drawn, and also sets `disabled` for the
        // item it looked up. That flag must therefore be read before the next Find.
        const bool shown = driver->Find(driver->Id(label)).x >= 0.0f;
        EXPECT_TRUE(shown) << label << " is not shown";
        return shown && !driver->disabled;
    }

    // A tile's button, inside the grid's child window and the symbol's id scope.
    ImVec2 Tile(int symbol) {
        const ImGuiWindow* grid = nullptr;
        // ImGui builds a child window's name from its parent's name and an id, so the grid is
        // recognised by a part of its name.
        for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (std::strstr(window->Name, "vector_grid") != nullptr) grid = window;
        if (grid == nullptr) return ImVec2(-1, -1);
        // Repeats ImGui's own id computation: the symbol number's bytes are hashed with the grid's
        // id as seed, and the label is hashed on top of that. A change to the id scopes in the
        // grid has to be followed here.
        return driver->Find(ImHashStr("##symbol", 0, ImHashData(&symbol, sizeof symbol, grid->ID)));
    }

    std::unique_ptr<TestProjectModel> model;
    std::unique_ptr<hmi::EditorState> editor;
    TestVectorHost host;
    std::unique_ptr<PointerDriver> driver;
    bool modified = false;
};

TEST_F(VectorLibraryWindow, CommandsWaitForAChosenSymbolAFreeImageWidgetAndAFileChooser) {
    EXPECT_FALSE(Offered("插入页面中心"));
    EXPECT_FALSE(Offered("替换所选图形"));
    EXPECT_FALSE(Offered("SVG → 可编辑…"));

    const ImVec2 pump = Tile(0);
    ASSERT_GE(pump.x, 0.0f);
    // Hover, press and release take a frame each, since ImGui must see the pointer over the button
    // before the press counts as its own.
    driver->Step(pump);
    driver->Step(pump, true);
    driver->Step(pump);
    EXPECT_EQ(editor->vector_selected_symbol, 0);
    EXPECT_NE(driver->Text().find("泵"), std::string::npos);

    ASSERT_TRUE(Offered("插入页面中心"));
    EXPECT_FALSE(Offered("替换所选图形")) << "nothing selected yet";
    ASSERT_TRUE(driver->Click(driver->Id("插入页面中心")));
    ASSERT_EQ(model->widgets.size(), 1u);
    EXPECT_FLOAT_EQ(model->widgets[0].x, 590);
    EXPECT_TRUE(modified);
    EXPECT_TRUE(Offered("替换所选图形")) << "the new widget is selected";
    // Changed directly in the model: the window works out what it offers anew in each frame, so
    // the next Offered sees the lock.
    model->widgets[0].locked = true;
    EXPECT_FALSE(Offered("替换所选图形"));

    host.svg_chooser = true;
    EXPECT_TRUE(Offered("SVG → 可编辑…"));
    model->engineer = false;
    EXPECT_FALSE(Offered("插入页面中心"));
    EXPECT_FALSE(Offered("SVG → 可编辑…"));
}

TEST_F(VectorLibraryWindow, DraggingATileHandsItsSymbolToTheDesigner) {
    const ImVec2 fan = Tile(5);
    ASSERT_GE(fan.x, 0.0f);
    driver->Step(fan);
    driver->Step(fan, true);
    // Four moves of 30 pixels go well beyond ImGui's drag threshold. The button is still held at
    // the end, so the symbol is pending and not yet dropped.
    for (int step = 1; step <= 4; ++step) driver->Step(ImVec2(fan.x + 30.0f * step, fan.y), true);
    EXPECT_EQ(editor->pending_vector_symbol, 5);
    EXPECT_EQ(editor->pending_widget_type, kHmiWidgetImage);
    EXPECT_GT(host.component_drags_dropped, 0) << "a component drag cannot land at the same time";
}

}  // namespace
