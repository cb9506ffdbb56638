/*
 * Checks that one string with awkward characters is drawn the same way in four windows. The test
 * places the kept glyphs, builds the string, then walks a table that pairs part of a window's
 * title with a closure filling in the data and drawing it. Each closure runs for three frames, and
 * the characters are then read back from the draw lists rather than from pixels. The closures
 * share the models, the logger and the fixture's state, so what one puts there remains for the
 * next.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "editor/editor_windows_test_host.h"
#include "editor/tags/tag_panel_state.h"
#include "editor/tags/tag_window.h"
#include "model/logging/hmi_logger.h"
#include "model/project/project_model_test_support.h"
#include "model/text/strict_utf8.h"
#include "runtime/access_page.h"
#include "runtime/recipe_page.h"
#include "runtime/runtime_test_host.h"
#include "shell/workbench/runtime_log_window.h"
#include "support/drawn_characters.h"
#include "support/interface_font_gui_test.h"
#include "window/kept_characters.h"
#include "window/kept_glyph_slots.h"
#include "window/text_decoding.h"

namespace {

class UserTextDrawn : public InterfaceFontGuiTest, protected RuntimeFixture {};

// User text reaches the screen as the program draws it everywhere: a NUL as the box, not the
// replacement mark (which means a broken byte), and a private-use character the user typed as the
// box, never as the character the program gave that code point as a stand-in. The user's text is
// "泵", NUL, "B" and the code point 😀 stands in on, 😀's glyph placed.
TEST_F(UserTextDrawn, EveryPanelDrawsUserTextAsTheFieldsDo) {
    const char32_t emoji = *kept_characters::StandIn(0x1F600);
    ImGui::NewFrame();
    ImGui::Render();
    PlaceKeptGlyphs(*ImGui::GetIO().Fonts, nullptr);
    ASSERT_NE(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(static_cast<ImWchar>(emoji)),
              ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(kKeptCharacterBox))
        << "the stand-in draws 😀";
    std::string user("泵\0B", 5);
    EncodeUtf8(emoji, user);

    HmiLogger logger;
    TestProjectModel editor_model;
    HmiTagPanelState tag_panel;
    TestEditorWindowsHost windows_host{editor_model};
    bool open = true;
    bool modified = false;
    const WorkspaceRect log_region{0.0f, 0.0f, 1400.0f, 400.0f};
    const struct {
        const char* name;
        const char* window;
        std::function<void()> draw;
    } places[] = {
        {"run log", "运行日志",
         [&] {
             logger.Write(HmiLogLevel::Info, "HMI", user);
             RuntimeLogPlacement wide;
             wide.region = &log_region;
             DrawRuntimeLogWindow(logger, true, open, wide);
         }},
        {"access page session line", "用户与权限",
         [&] {
             state.access_session.enabled = true;
             state.access_session.accounts = {hmi::Account{user, "", "", 3, true}};
             state.access_session.user = user;
             state.login_prompt_requested = true;
             hmi::DrawAccess(state, host, modified);
         }},
        {"tag tree", "变量与数据源",
         [&] {
             // The closure runs once per frame, so the check keeps a single tag with id 1 instead
             // of adding a duplicate on each pass.
             if (editor_model.tags.empty()) {
                 HmiTag tag;
                 tag.id = 1;
                 tag.name = user;
                 editor_model.tags.push_back(tag);
             }
             hmi::DrawTags(editor_model, tag_panel, windows_host, open, modified);
         }},
        {"recipe combo", "配方管理",
         [&] {
             if (model.recipes.empty()) {
                 HmiRecipe recipe;
                 recipe.id = 1;
                 recipe.name = user;
                 model.recipes.push_back(recipe);
             }
             state.show_recipes = true;
             hmi::DrawRecipes(model, state, host, true, modified);
         }},
    };
    const std::u32string expected = {U'泵', kKeptCharacterBox, U'B', kKeptCharacterBox};
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        for (int frame = 0; frame < 3; ++frame) {
            ImGui::NewFrame();
            place.draw();
            ImGui::Render();
        }
        std::u32string drawn;
        // A child window's name contains its parent's, so matching on part of the name also takes
        // in text drawn in scrolling children. Windows of earlier places still exist in the list,
        // but are not active in this frame.
        for (ImGuiWindow* window : GImGui->Windows)
            if (window->Active && std::string(window->Name).find(place.window) != std::string::npos)
                drawn += DrawnCharacters(*window->DrawList);
        EXPECT_NE(drawn.find(expected), std::u32string::npos);
        EXPECT_EQ(drawn.find(static_cast<char32_t>(emoji)), std::u32string::npos);
        EXPECT_EQ(drawn.find(kReplacementCharacter), std::u32string::npos);
    }
}

}  // namespace
