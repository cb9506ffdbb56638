/*
 * Runs the recipe page against a small project and checks what it leaves in the model and in the
 * status text. The tests share the model, state and host of the fixture: the page draws from them
 * and edits them, and the assertions read them back. Some tests draw plain frames or call the
 * recipe functions directly, while those about buttons and text fields go through PointerDriver,
 * which redraws the page at each step. Those draw the page once before looking for a control, so
 * that its window exists.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../history/history_test_support.h"
#include "model/records/recipe_records.h"
#include "runtime/engine_test_host.h"
#include "runtime/recipe_download.h"
#include "runtime/recipe_exchange_file.h"
#include "runtime/recipe_page.h"
#include "runtime/run_control.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"
#include "support/gui_context_test.h"
#include "support/pointer_driver.h"

namespace {

// GoogleTest builds a new fixture for each test, so recipes added or tags changed in one test
// never reach the next. Protected inheritance is enough, because TEST_F bodies are members of a
// class derived from this one.
class RecipePage : public GuiContextTest, protected EngineFixture {
protected:
    void SetUp() override {
        GuiContextTest::SetUp();
        state.show_recipes = true;
        // The tags go in before the recipe because its items are bound to them by id.
        for (int id = 1; id <= 2; ++id) {
            HmiTag tag;
            tag.id = id;
            tag.name = "设定" + std::to_string(id);
            tag.writable = true;
            tag.value = 10 * id;
            model.tags.push_back(tag);
        }
        HmiRecipe recipe;
        recipe.id = 4;
        recipe.name = "A型";
        for (int id = 1; id <= 2; ++id) {
            HmiRecipeItem item;
            EXPECT_TRUE(hmi::BindRecipeItem(model, state, item, id));
            // The recipe holds 1 and 2 where the tags hold 10 and 20, so a transfer in either
            // direction shows in the numbers.
            item.value = id;
            recipe.items.push_back(item);
        }
        model.recipes.push_back(recipe);
    }

    // A field of the shown recipe: its items are drawn under the recipe's id.
    static ImGuiID FieldOf(PointerDriver& driver, int recipe_id, const char* label) {
        const ImGuiWindow* window = ImGui::FindWindowByName("配方管理");
        // ImGui forms an id by hashing with the enclosing id as seed. The bytes of the recipe's id
        // are hashed over the window's id, as PushID(int) does, and the label over that result.
        // The same label therefore gives different ids under recipes 4 and 5. The window must have
        // been drawn before, or there is none to take the seed from.
        return ImHashStr(label, 0, ImHashData(&recipe_id, sizeof recipe_id, window->ID));
    }

    void Frame(bool editing) {
        bool modified = false;
        ImGui::NewFrame();
        hmi::DrawRecipes(model, state, host, editing, modified);
        ImGui::Render();
    }
};

TEST_F(RecipePage, DownloadsTheShownRecipeAndTheEditorStopsATransfer) {
    Frame(false);
    EXPECT_EQ(state.selected_recipe_id, 4) << "the first recipe is shown";
    ASSERT_NE(ImGui::FindWindowByName("配方管理"), nullptr);

    hmi::SetRunning(model, state, host, true);
    std::string message;
    ASSERT_TRUE(hmi::StartRecipeTransfer(model, state, host, false, 4, message)) << message;
    // The transfer advances with the runtime's ticks, so the two ticks have to come between its
    // start and the checks. Tag 2 then reads 2, the recipe's value, in place of its initial 20.
    hmi::RuntimeTick(model, state, host);
    hmi::RuntimeTick(model, state, host);
    Frame(false);
    EXPECT_EQ(state.recipe_transfer.state, HmiRecipeTransfer::kCompleted);
    EXPECT_EQ(state.recipe_status, "全部读回一致（不代表设备工艺已生效）");
    EXPECT_EQ(model.tags[1].value, 2);

    ASSERT_TRUE(hmi::StartRecipeTransfer(model, state, host, false, 4, message)) << message;
    // No tick runs after the second start, so the transfer is still under way when the page is
    // drawn for editing, and that one frame is what stops it.
    Frame(true);
    EXPECT_EQ(state.recipe_transfer.state, HmiRecipeTransfer::kStopped);
    EXPECT_EQ(state.recipe_status, "已停止后续下发；已发送项可能已执行，不自动回滚");
    hmi::SetRunning(model, state, host, false);
}

TEST_F(RecipePage, NewAndCopySayWhyNothingIsAddedAtTheIdCeiling) {
    PointerDriver driver("配方管理", [this] {
        bool modified = false;
        hmi::DrawRecipes(model, state, host, true, modified);
    });
    driver.Step();
    // The single recipe is far below the limit of 128, so only the id ceiling can cause the
    // refusal.
    model.next_recipe_id = HmiProjectModel::kMaxId;
    for (const char* button : {"新增", "复制"}) {
        // Cleared for each button, so the message left by the first cannot pass for the second's.
        state.recipe_status.clear();
        ASSERT_TRUE(driver.Click(driver.Id(button))) << button;
        EXPECT_EQ(model.recipes.size(), 1u) << button;
        EXPECT_EQ(state.recipe_status, "配方数量（上限 128）或编号已达上限，未新增配方") << button;
    }
    model.next_recipe_id = 5;
    ASSERT_TRUE(driver.Click(driver.Id("新增")));
    EXPECT_EQ(model.recipes.size(), 2u);
}

TEST_F(RecipePage, CurrentValuesFillTheRecipeAllOrNone) {
    HmiRecipe& recipe = model.recipes[0];
    ASSERT_TRUE(hmi::FillRecipeFromCurrentValues(model, state, host, recipe));
    EXPECT_EQ(recipe.items[0].value, 10);
    EXPECT_EQ(recipe.items[1].value, 20);
    EXPECT_EQ(state.recipe_status, "已复制当前采样值到配方；请保存工程");

    // The first tag has a new value, 5, and stays valid while the second turns invalid. Filling
    // item by item would leave 5 in the first item before failing on the second; it must still
    // hold 10 from the earlier fill.
    model.tags[0].value = 5;
    model.tags[1].valid = false;
    EXPECT_FALSE(hmi::FillRecipeFromCurrentValues(model, state, host, recipe));
    EXPECT_EQ(state.recipe_status, "变量没有2秒内的有效采样");
    EXPECT_EQ(recipe.items[0].value, 10) << "nothing taken";
}

// A text past a recipe field's bound is refused as a whole and the field says so; the text stays.
TEST_F(RecipePage, EachRecipeFieldSaysWhatItRefuses) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_V] = 86;
    // A lambda converts to the plain function pointer ImGui takes only if it captures nothing, so
    // the text is static. That also keeps the returned pointer valid after the call.
    static std::string pasted;
    io.GetClipboardTextFn = [](void*) { return pasted.c_str(); };
    const struct {
        const char* label;
        std::size_t bound;
        std::string HmiRecipe::*text;
    } cases[] = {
        {"名称", kMaxRecipeNameBytes, &HmiRecipe::name},
        {"说明", kMaxRecipeDescriptionBytes, &HmiRecipe::description},
    };
    for (const auto& c : cases) {
        PointerDriver driver("配方管理", [this] {
            bool modified = false;
            hmi::DrawRecipes(model, state, host, true, modified);
        });
        driver.Step();
        const std::string before = model.recipes.front().*c.text;
        ASSERT_TRUE(driver.Click(FieldOf(driver, 4, c.label))) << c.label;
        // One byte past the bound, the shortest text that must be refused.
        pasted.assign(c.bound + 1, 'x');
        io.KeysDown[86] = true;
        // The key is held for one step with Ctrl down and released for the next, so ImGui sees a
        // single Ctrl+V. The pointer is parked outside the window.
        driver.Step(ImVec2(-100.0f, -100.0f), false, true);
        io.KeysDown[86] = false;
        driver.Step();
        EXPECT_EQ(model.recipes.front().*c.text, before) << c.label;
        EXPECT_NE(driver.Text().find("此项最多 " + std::to_string(c.bound) + " 字节（UTF-8），超出的输入未接受"),
                  std::string::npos)
            << c.label;
        // The ImGui context outlives the driver, so the field is let go here before the next case
        // clicks another one.
        ImGui::ClearActiveID();
    }
}

// A recipe's field is its own: its undo history, kept after the user left it, is never undone into
// another recipe chosen after it, even one whose text is the same.
TEST_F(RecipePage, UndoInARecipeNeverTouchesAnother) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeyMap[ImGuiKey_End] = 35;
    io.KeyMap[ImGuiKey_Z] = 90;
    const auto press = [&io](PointerDriver& driver, int key, bool ctrl) {
        io.KeysDown[key] = true;
        driver.Step(ImVec2(-100.0f, -100.0f), false, ctrl);
        io.KeysDown[key] = false;
        driver.Step(ImVec2(-100.0f, -100.0f), false, ctrl);
    };
    for (const char* label : {"名称", "说明"}) {
        SCOPED_TRACE(label);
        // Drops the second recipe of the previous round, so both labels start from the same pair
        // with ids 4 and 5.
        model.recipes.resize(1);
        model.recipes[0].name = "配方甲";
        model.recipes[0].description = "配方甲";
        model.recipes.push_back(model.recipes[0]);
        model.recipes[1].id = 5;
        state.selected_recipe_id = 4;
        PointerDriver driver("配方管理", [this] {
            bool modified = false;
            hmi::DrawRecipes(model, state, host, true, modified);
        });
        driver.Step();
        ASSERT_TRUE(driver.Click(FieldOf(driver, 4, label)));
        // End puts the caret behind the text wherever the click landed, so the typed letters are
        // appended.
        press(driver, 35, false);
        io.AddInputCharactersUTF8("XYZ");
        driver.Step();
        press(driver, 13, false);
        // These references hold only while the vector does not reallocate, so they are taken after
        // the push_back above.
        HmiRecipe& first = model.recipes[0];
        HmiRecipe& second = model.recipes[1];
        ASSERT_EQ(std::string(label) == "名称" ? first.name : first.description, "配方甲XYZ");
        // The other recipe holds the same text, so only its id tells the two apart.
        second.name = first.name;
        second.description = first.description;
        const HmiRecipe second_before = second;

        state.selected_recipe_id = 5;
        driver.Step();
        ASSERT_TRUE(driver.Click(FieldOf(driver, 5, label)));
        press(driver, 35, false);
        // ImGui keeps the state of the last edited text field and takes it up again when a field
        // with the same id and text is activated. If both recipes' fields shared an id, these
        // undos would take the letters typed into recipe 4 out of recipe 5.
        press(driver, 90, true);
        press(driver, 90, true);
        press(driver, 13, false);
        EXPECT_EQ(second.name, second_before.name);
        EXPECT_EQ(second.description, second_before.description);
        EXPECT_EQ(std::string(label) == "名称" ? first.name : first.description, "配方甲XYZ");
        ImGui::ClearActiveID();
    }
}

// A recipe file is refused, its growth named, when the project file would pass its limit with its
// recipes; nothing is added. With room, the same file is taken.
TEST_F(RecipePage, AnImportThatWouldPassTheProjectFileLimitIsRefused) {
    HistoryScratch scratch;
    host.recipe_file = scratch / "配方.json";
    std::vector<HmiRecipe> file;
    for (int id = 1; id <= 3; ++id) {
        file.push_back(model.recipes.front());
        file.back().id = id;
        // Three descriptions of 1000 bytes outgrow the first room of 2000 bytes and fit easily in
        // the second of 100000.
        file.back().description.assign(1000, 'd');
    }
    ASSERT_EQ(ExportRecipeFile(host.recipe_file, file), "");
    PointerDriver driver("配方管理", [this] {
        bool modified = false;
        hmi::DrawRecipes(model, state, host, true, modified);
    });
    driver.Step();
    for (const std::uintmax_t room : {std::uintmax_t{2000}, std::uintmax_t{100000}}) {
        // Read anew in each round, since the import that succeeds is measured against what the
        // refused one left.
        const std::size_t recipes = model.recipes.size();
        const int next_id = model.next_recipe_id;
        // Widgets are emptied before each filling, so the second round does not build on the first
        // one's.
        model.widgets.clear();
        FillProjectFileTo(model, room);
        ASSERT_TRUE(driver.Click(driver.Id("导入…"))) << room << " " << state.recipe_status;
        if (room == 2000) {
            EXPECT_EQ(model.recipes.size(), recipes);
            // A refused import must not use up ids either.
            EXPECT_EQ(model.next_recipe_id, next_id);
            // The message is checked in parts because the growth it names depends on the size of
            // the written recipes.
            EXPECT_NE(state.recipe_status.find("此文件的配方使工程文件增加 "), std::string::npos)
                << state.recipe_status;
            EXPECT_NE(state.recipe_status.find("超过 64MB 上限"), std::string::npos) << state.recipe_status;
            EXPECT_NE(state.recipe_status.find("配方未导入"), std::string::npos) << state.recipe_status;
        } else {
            EXPECT_EQ(model.recipes.size(), recipes + 3);
            EXPECT_EQ(state.recipe_status, "已导入，未下发；请核对变量绑定并保存工程");
        }
    }
}

}  // namespace
