/*
 * Checks what survives when a used project is replaced by a new one, and what a canvas conversion
 * leaves for the designer. The first test dirties the model, the edit history and the runtime,
 * vision, designer and component library states, calls NewProject once, then compares each with
 * its blank value. Favourite colours, text library and last device id are expected to stay. The
 * second shrinks a canvas and looks at the designer's fit counter.
 */
#include <gtest/gtest.h>

#include <string>

#include "app_test_support.h"
#include "checks/check_windows_state.h"
#include "exchange/component_library_state.h"
#include "editor/editor_state.h"
#include "runtime/runtime_state.h"
#include "vision/vision_state.h"
#include "history/alarm_history_store.h"

TEST(NewProject, ResetsTheModelButKeepsTheEngineersPalette) {
    auto hmi = MakeHmi();
    hmi->CreateSampleProject();
    hmi->favorite_colors = {0xff010203u};
    hmi->text_library = {"启动", "停止"};
    hmi->last_device_id = 4;
    hmi->project_path = "/plant/line1";
    hmi->visual_masters.push_back(HmiVisualMaster());
    hmi->next_visual_master_id = 9;
    hmi->localized_texts.push_back(HmiLocalizedText());
    hmi->runtime_language = 1;
    // The first edit is committed and the second is left open with the trend switched on, so
    // NewProject meets a pending transaction. Afterwards both stacks must be empty and
    // edit_pending false, or an undo could reach into the old project.
    hmi->BeginEdit();
    hmi->widgets.pop_back();
    hmi->CommitEdit();
    hmi->BeginEdit();
    hmi->trend.enabled = true;
    hmi->editor_state->selected_widget_ids = {1};
    hmi->runtime_state->pending_writes[1] = 5;
    hmi->vision_state->vision_values["ok"] = HmiVisionValue();
    hmi->runtime_state->access_session.ApplyConfig(LoginRequiredConfig());
    // The store gets a database path here. NewProject has to clear that path but keep the store
    // object, because the check below reads DatabasePath through the same pointer.
    hmi->alarm_history_store = hmi::AlarmHistoryStore::Create(hmi::AlarmHistoryStore::kDefaultRetainedRows);
    hmi->alarm_history_store->SetProjectPath("/plant/line1/a.hmi");
    hmi->offline_preview_instance = MakeHmi();
    hmi->runtime_state->popup_page_id = 2;
    hmi->runtime_state->popup_visible = true;
    hmi->runtime_state->entered_page_id = 2;
    hmi->editor_state->pending_widget_type = 9;
    hmi->editor_state->pending_vector_symbol = 4;
    hmi->component_library->component_drag_path = "kit/component.hmic";
    const auto generation = hmi->edit_generation;
    // Member pointers let one list drive both the setup and the check. Each counter is raised to
    // 50, so one that NewProject forgets still reads 50 afterwards.
    int RuntimeHmi::*const counters[] = {&RuntimeHmi::next_device_id,        &RuntimeHmi::next_tag_id,
                                         &RuntimeHmi::next_widget_id,        &RuntimeHmi::next_component_instance_id,
                                         &RuntimeHmi::next_alarm_id,         &RuntimeHmi::next_group_id,
                                         &RuntimeHmi::next_visual_master_id, &RuntimeHmi::next_recipe_id,
                                         &RuntimeHmi::next_restricted_macro_id, &RuntimeHmi::next_page_id};
    for (int RuntimeHmi::*counter : counters) (*hmi).*counter = 50;

    hmi->NewProject();

    // The page counter restarts at 2 because the blank project already holds page 1; the other
    // counters restart at 1.
    for (int RuntimeHmi::*counter : counters) {
        EXPECT_EQ((*hmi).*counter, counter == &RuntimeHmi::next_page_id ? 2 : 1);
    }

    ASSERT_EQ(hmi->pages.size(), 1u);
    EXPECT_EQ(hmi->pages[0], HmiPage());
    EXPECT_TRUE(hmi->widgets.empty() && hmi->tags.empty() && hmi->visual_masters.empty());
    EXPECT_TRUE(hmi->localized_texts.empty());
    EXPECT_EQ(hmi->runtime_language, 0);
    EXPECT_EQ(hmi->next_page_id, 2);
    EXPECT_EQ(hmi->next_widget_id, 1);
    EXPECT_EQ(hmi->next_tag_id, 1);
    EXPECT_EQ(hmi->next_visual_master_id, 1);
    EXPECT_EQ(hmi->current_page_id, 1);
    EXPECT_TRUE(hmi->undo_stack.empty() && hmi->redo_stack.empty());
    EXPECT_FALSE(hmi->edit_pending);
    // The generation must rise, not restart, so that whoever compares it with an earlier value
    // sees the replacement as a change.
    EXPECT_GT(hmi->edit_generation, generation);
    EXPECT_FALSE(hmi->trend.enabled);
    EXPECT_TRUE(hmi->editor_state->selected_widget_ids.empty());
    EXPECT_TRUE(hmi->runtime_state->pending_writes.empty() && hmi->vision_state->vision_values.empty());
    EXPECT_FALSE(hmi->runtime_state->access_session.enabled);
    EXPECT_TRUE(hmi->HasEngineerRole());
    EXPECT_TRUE(hmi->alarm_history_store->DatabasePath().empty());
    EXPECT_EQ(hmi->offline_preview_instance, nullptr);
    EXPECT_TRUE(hmi->project_path.empty());
    EXPECT_TRUE(hmi->check_windows->build_precheck_requested && hmi->check_windows->connection_check_requested);
    EXPECT_EQ(hmi->runtime_state->popup_page_id, 0) << "the old project's popup is not open in the new one";
    EXPECT_FALSE(hmi->runtime_state->popup_visible);
    EXPECT_EQ(hmi->runtime_state->entered_page_id, 0);
    EXPECT_EQ(hmi->editor_state->pending_widget_type, -1);
    EXPECT_EQ(hmi->editor_state->pending_vector_symbol, -1);
    EXPECT_TRUE(hmi->component_library->component_drag_path.empty()) << "a drag from the old project stays pending";

    // These belong to the engineer and not to the project, so they keep the values set above.
    EXPECT_EQ(hmi->favorite_colors, std::vector<std::uint32_t>{0xff010203u});
    EXPECT_EQ(hmi->text_library.size(), 2u);
    EXPECT_EQ(hmi->last_device_id, 4);
}

// The conversion is the model's; the designer is left to fit the converted canvas again.
TEST(ConfigureCanvas, LeavesTheDesignerFittingTheCanvas) {
    auto shrink = MakeHmi();
    // From 1280x960 to 320x240 both sides shrink by the same factor of 4, so the aspect ratio
    // stays 4:3.
    shrink->pages[0].design_width = 1280;
    shrink->pages[0].design_height = 960;
    shrink->widgets.push_back(HmiWidget());
    std::string message;
    ASSERT_TRUE(shrink->ConfigureCanvas(320, 240, true, message));
    EXPECT_EQ(shrink->editor_state->canvas_fit_frames, 3);
}
