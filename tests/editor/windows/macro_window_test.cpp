/*
 * Clicks through the macro window with a pointer driver and checks the macros, the id counter and
 * the message that result. Setup opens the window and draws it once; each test then fills the
 * model directly, and the driver's next frames draw from it. Changes reported by the frames add up
 * in one flag until a test clears it.
 */
#include <string>

#include <imgui_internal.h>

#include "editor/macro_window.h"
#include "editor_window_test.h"
#include "support/pointer_driver.h"

namespace {

class MacroWindow : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        editor.show_macros = true;
        // The driver is made here and not as a plain member, so that the first step runs after the
        // base setup and with the window switched on.
        driver = std::make_unique<PointerDriver>("受限动作宏", [this] { Draw(); });
        driver->Step();
    }

    void Draw() {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(760.0f, 780.0f));
        bool changed = false;
        hmi::DrawMacros(*model, editor, windows_host, changed);
        // A click takes several frames, and a later one that changes nothing must not wipe out the
        // change.
        modified |= changed;
    }

    // An item drawn in the id scope of a macro.
    ImGuiID MacroItem(int macro_id, const char* label) {
        // The step redraws the window from the macros the test has just set. The id is then
        // rebuilt as ImGui does for PushID(int): the number's bytes hashed under the window's id,
        // then the label under that.
        driver->Step();
        const ImGuiWindow* window = ImGui::FindWindowByName("受限动作宏");
        return ImHashStr(label, 0, ImHashData(&macro_id, sizeof macro_id, window->ID));
    }

    HmiMacro MacroWithSteps(int id, std::size_t steps) {
        HmiMacro macro;
        macro.id = id;
        macro.name = "宏" + std::to_string(id);
        macro.steps.assign(steps, HmiMacroStep{7, 0, 0.0, 0, 1});
        return macro;
    }

    std::unique_ptr<PointerDriver> driver;
    bool modified = false;
};

TEST_F(MacroWindow, AddsTheFirstMacroWithOneStep) {
    ASSERT_TRUE(driver->Click(driver->Id("新增动作宏")));
    ASSERT_EQ(model->restricted_macros.size(), 1u);
    EXPECT_EQ(model->restricted_macros[0].name, "动作宏1");
    EXPECT_EQ(model->next_restricted_macro_id, 2);
    EXPECT_TRUE(modified);
    EXPECT_NE(driver->Text().find("启动全部视觉流程"), std::string::npos);
}

TEST_F(MacroWindow, NoMacroIdPastTheCeiling) {
    model->restricted_macros.push_back(MacroWithSteps(HmiProjectModel::kMaxId - 1, 1));
    // The counter lags behind the ids in use. The new macro must get kMaxId, one above the
    // highest, and not 3.
    model->next_restricted_macro_id = 3;
    ASSERT_TRUE(driver->Click(driver->Id("新增动作宏")));
    ASSERT_EQ(model->restricted_macros.size(), 2u);
    EXPECT_EQ(model->restricted_macros[1].id, HmiProjectModel::kMaxId);
    // Cleared by hand, so that the refused click can be seen to report no change.
    modified = false;
    ASSERT_TRUE(driver->Click(driver->Id("新增动作宏")));
    EXPECT_EQ(model->restricted_macros.size(), 2u);
    EXPECT_FALSE(modified);
    EXPECT_EQ(model->next_restricted_macro_id, HmiProjectModel::kMaxId + 1);
    EXPECT_EQ(editor.macro_message, "动作宏编号已达上限，未新增。");
}

TEST_F(MacroWindow, StepLimitAndShownChoices) {
    // Sixteen steps is the limit: the button for adding one is gone here and returns at fifteen.
    HmiMacro full = MacroWithSteps(1, 16);
    full.steps[0] = HmiMacroStep{3, 0, 0.0, 0, 1};   // an action the editor does not offer
    full.steps[1] = HmiMacroStep{10, 0, 0.6, 0, 1};  // rounds to English
    full.steps[2] = HmiMacroStep{10, 0, -3.0, 0, 1};
    model->restricted_macros = {full};
    std::string text = driver->Text();
    EXPECT_EQ(text.find("增加步骤"), std::string::npos);
    EXPECT_NE(text.find("请选择动作"), std::string::npos);
    EXPECT_NE(text.find("English"), std::string::npos);
    EXPECT_NE(text.find("中文"), std::string::npos);
    EXPECT_NE(text.find("第 16 步"), std::string::npos);

    model->restricted_macros[0].steps.pop_back();
    text = driver->Text();
    EXPECT_NE(text.find("增加步骤"), std::string::npos);
    EXPECT_FALSE(modified) << "drawing alone changes nothing";
}

TEST_F(MacroWindow, DeletingAMacroKeepsItsReferencesForTheChecker) {
    model->restricted_macros = {MacroWithSteps(3, 1), MacroWithSteps(4, 1)};
    model->next_restricted_macro_id = 5;
    HmiWidget button;
    button.id = 1;
    button.click_macro_id = 3;
    model->widgets = {button};

    ASSERT_TRUE(driver->Click(MacroItem(3, "删除宏")));
    ASSERT_EQ(model->restricted_macros.size(), 1u);
    EXPECT_EQ(model->restricted_macros[0].id, 4);
    EXPECT_EQ(model->widgets[0].click_macro_id, 3);
    EXPECT_EQ(editor.macro_message, "已删除动作宏；引用它的控件会在工程预检中提示修复。");
    EXPECT_TRUE(modified);

    ASSERT_TRUE(driver->Click(driver->Id("新增动作宏")));
    // The button still refers to 3. Reusing that id would tie it to an unrelated macro; the new
    // one gets 5.
    EXPECT_EQ(model->restricted_macros.back().id, 5) << "a deleted id is not handed out again";
}

}  // namespace
