// The window "向量图库" driven with the pointer: which commands it offers, choosing a tile,
// inserting it, and a tile dragged towards the designer.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <memory>
#include <string>

#include "app/app_test_support.h"
#include "editor/placed_widget.h"
#include "model/records/enumerations.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"
#include "exchange/component_library_state.h"
#include "editor/editor_state.h"
#include "runtime/runtime_state.h"

namespace {

constexpr const char* kTitle = "向量图库";

class VectorLibraryWindow : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        hmi = MakeHmi();
        hmi->widgets.clear();
        hmi->current_page_id = 1;
        hmi->editor_state->show_vector_library = true;
        driver = std::make_unique<PointerDriver>(kTitle, [this] {
            hmi->BeginEdit();
            hmi->DrawVectorLibrary(modified);
            if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) hmi->CommitEdit();
        });
        driver->Step();
    }

    void TearDown() override {
        driver.reset();
        hmi.reset();
        HeadlessGuiTest::TearDown();
    }

    // Whether the button is there and can be pressed.
    bool Offered(const char* label) {
        const bool shown = driver->Find(driver->Id(label)).x >= 0.0f;
        EXPECT_TRUE(shown) << label << " is not shown";
        return shown && !driver->disabled;
    }

    // A tile's button, inside the grid's child window and the symbol's id scope.
    ImVec2 Tile(int symbol) {
        const ImGuiWindow* grid = nullptr;
        for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (std::strstr(window->Name, "vector_grid") != nullptr) grid = window;
        if (grid == nullptr) return ImVec2(-1, -1);
        return driver->Find(ImHashStr("##symbol", 0, ImHashData(&symbol, sizeof symbol, grid->ID)));
    }

    std::unique_ptr<RuntimeHmi> hmi;
    std::unique_ptr<PointerDriver> driver;
    bool modified = false;
};

TEST_F(VectorLibraryWindow, CommandsWaitForAChosenSymbolAFreeImageWidgetAndAFileChooser) {
    EXPECT_FALSE(Offered("插入页面中心"));
    EXPECT_FALSE(Offered("替换所选图形"));
    EXPECT_FALSE(Offered("SVG → 可编辑…"));

    const ImVec2 pump = Tile(0);
    ASSERT_GE(pump.x, 0.0f);
    driver->Step(pump);
    driver->Step(pump, true);
    driver->Step(pump);
    EXPECT_EQ(hmi->editor_state->vector_selected_symbol, 0);
    EXPECT_NE(driver->Text().find("泵"), std::string::npos);

    ASSERT_TRUE(Offered("插入页面中心"));
    EXPECT_FALSE(Offered("替换所选图形")) << "nothing selected yet";
    ASSERT_TRUE(driver->Click(driver->Id("插入页面中心")));
    ASSERT_EQ(hmi->widgets.size(), 1u);
    EXPECT_FLOAT_EQ(hmi->widgets[0].x, 590);
    EXPECT_TRUE(modified);
    EXPECT_TRUE(Offered("替换所选图形")) << "the new widget is selected";
    hmi->widgets[0].locked = true;
    EXPECT_FALSE(Offered("替换所选图形"));

    hmi->choose_svg_file = [] { return std::filesystem::path(); };
    EXPECT_TRUE(Offered("SVG → 可编辑…"));
    hmi->runtime_state->access_session.ApplyConfig(LoginRequiredConfig());
    EXPECT_FALSE(Offered("插入页面中心"));
    EXPECT_FALSE(Offered("SVG → 可编辑…"));
}

TEST_F(VectorLibraryWindow, DraggingATileHandsItsSymbolToTheDesigner) {
    hmi->component_library->component_drag_path = "components/pump/component.hmic";
    const ImVec2 fan = Tile(5);
    ASSERT_GE(fan.x, 0.0f);
    driver->Step(fan);
    driver->Step(fan, true);
    for (int step = 1; step <= 4; ++step) driver->Step(ImVec2(fan.x + 30.0f * step, fan.y), true);
    EXPECT_EQ(hmi->editor_state->pending_vector_symbol, 5);
    EXPECT_EQ(hmi->editor_state->pending_widget_type, kHmiWidgetImage);
    EXPECT_TRUE(hmi->component_library->component_drag_path.empty()) << "a component drag cannot land at the same time";
}

}  // namespace
