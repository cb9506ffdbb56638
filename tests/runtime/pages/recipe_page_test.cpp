#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "comm/device_session.h"
#include "support/gui_context_test.h"
#include "support/pointer_driver.h"

namespace {

class RecipePage : public GuiContextTest {
protected:
    void SetUp() override
    {
        GuiContextTest::SetUp();
        hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
        hmi->runtime_state->show_recipes = true;
        for (int id = 1; id <= 2; ++id) {
            HmiTag tag;
            tag.id = id;
            tag.name = "设定" + std::to_string(id);
            tag.writable = true;
            tag.value = 10 * id;
            hmi->tags.push_back(tag);
        }
        HmiRecipe recipe;
        recipe.id = 4;
        recipe.name = "A型";
        for (int id = 1; id <= 2; ++id) {
            HmiRecipeItem item;
            EXPECT_TRUE(hmi->BindRecipeItem(item, id));
            item.value = id;
            recipe.items.push_back(item);
        }
        hmi->recipes.push_back(recipe);
    }

    void Frame(bool editing)
    {
        bool modified = false;
        ImGui::NewFrame();
        hmi->DrawRecipes(editing, modified);
        ImGui::Render();
    }

    std::unique_ptr<RuntimeHmi> hmi;
};

TEST_F(RecipePage, DownloadsTheShownRecipeAndTheEditorStopsATransfer)
{
    Frame(false);
    EXPECT_EQ(hmi->runtime_state->selected_recipe_id, 4) << "the first recipe is shown";
    ASSERT_NE(ImGui::FindWindowByName("配方管理"), nullptr);

    hmi->SetRunning(true);
    std::string message;
    ASSERT_TRUE(hmi->StartRecipeTransfer(4, message)) << message;
    hmi->RuntimeTick();
    hmi->RuntimeTick();
    Frame(false);
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.state, HmiRecipeTransfer::kCompleted);
    EXPECT_EQ(hmi->runtime_state->recipe_status, "全部读回一致（不代表设备工艺已生效）");
    EXPECT_EQ(hmi->tags[1].value, 2);

    ASSERT_TRUE(hmi->StartRecipeTransfer(4, message)) << message;
    Frame(true);
    EXPECT_EQ(hmi->runtime_state->recipe_transfer.state, HmiRecipeTransfer::kStopped);
    EXPECT_EQ(hmi->runtime_state->recipe_status, "已停止后续下发；已发送项可能已执行，不自动回滚");
    hmi->SetRunning(false);
}

TEST_F(RecipePage, NewAndCopySayWhyNothingIsAddedAtTheIdCeiling)
{
    PointerDriver driver("配方管理", [this] {
        bool modified = false;
        hmi->DrawRecipes(true, modified);
    });
    driver.Step();
    hmi->next_recipe_id = HmiProjectModel::kMaxId;
    for (const char* button : {"新增", "复制"}) {
        hmi->runtime_state->recipe_status.clear();
        ASSERT_TRUE(driver.Click(driver.Id(button))) << button;
        EXPECT_EQ(hmi->recipes.size(), 1u) << button;
        EXPECT_EQ(hmi->runtime_state->recipe_status, "配方数量（上限 128）或编号已达上限，未新增配方") << button;
    }
    hmi->next_recipe_id = 5;
    ASSERT_TRUE(driver.Click(driver.Id("新增")));
    EXPECT_EQ(hmi->recipes.size(), 2u);
}

TEST_F(RecipePage, CurrentValuesFillTheRecipeAllOrNone)
{
    HmiRecipe& recipe = hmi->recipes[0];
    ASSERT_TRUE(hmi->FillRecipeFromCurrentValues(recipe));
    EXPECT_EQ(recipe.items[0].value, 10);
    EXPECT_EQ(recipe.items[1].value, 20);
    EXPECT_EQ(hmi->runtime_state->recipe_status, "已复制当前采样值到配方；请保存工程");

    hmi->tags[0].value = 5;
    hmi->tags[1].valid = false;
    EXPECT_FALSE(hmi->FillRecipeFromCurrentValues(recipe));
    EXPECT_EQ(hmi->runtime_state->recipe_status, "变量没有2秒内的有效采样");
    EXPECT_EQ(recipe.items[0].value, 10) << "nothing taken";
}

}  // namespace
