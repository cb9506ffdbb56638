/*
 * Replaces the project held by a living application object, either with a blank one or with a
 * snapshot. Both methods reset state that refers to the old records and call the base class to
 * change the model itself. NewProject clears far more, including access, histories, vision values
 * and communication. ApplySnapshot limits itself to recipe transfer, selection, drag and path
 * editing, so a caller opening another project has to clear the rest, as OpenProjectFile does.
 */
#include <algorithm>
#include <utility>

#include "app/runtime_hmi.h"
#include "checks/check_windows_state.h"
#include "display/display_state.h"
#include "editor/address_replace_state.h"
#include "editor/device_panel_state.h"
#include "editor/editor_state.h"
#include "editor/tags/tag_panel_state.h"
#include "exchange/component_library_state.h"
#include "history/action_history_store.h"
#include "history/alarm_history_store.h"
#include "history/trend_store.h"
#include "model/logging/hmi_logger.h"
#include "plant_link/plant_link.h"
#include "runtime/runtime_state.h"
#include "vision/vision_state.h"

// A blank project in this instance: the editor, runtime and check state of the previous project
// goes, then the model is reset.
void RuntimeHmi::NewProject() {
    check_windows->plc_read_test.Reset();
    check_windows->build_precheck_issues.clear();
    check_windows->build_precheck_status.clear();
    check_windows->build_precheck_requested = true;
    check_windows->connection_check_issues.clear();
    check_windows->connection_check_status.clear();
    check_windows->connection_check_requested = true;

    editor_state->address_replace->preview = HmiAddressReplacePreview();
    editor_state->address_replace->preview_shown = false;
    editor_state->address_replace->confirm_shown = false;
    editor_state->path_editor_widget_id = 0;
    editor_state->pending_widget_type = -1;
    editor_state->pending_vector_symbol = -1;
    component_library->component_drag_path.clear();
    editor_state->device_panel->ForgetProject();
    editor_state->tag_panel->ForgetProject();
    editor_state->clipboard.clear();
    component_library_preview.reset();
    offline_preview_instance.reset();
    editor_state->preview_window_open = false;

    // A default configuration replaces the old project's access settings, so they do not carry
    // over to the blank one.
    runtime_state->access_session.ApplyConfig(HmiAccessConfig());

    runtime_state->trend_next_due = 0;
    runtime_state->trend_live.clear();
    // The stores are created on first use and may be null. An empty path detaches an existing one
    // from the previous project's file.
    if (trend_store) trend_store->SetProjectPath({});

    runtime_state->recipe_transfer = HmiRecipeTransfer();
    runtime_state->recipe_status.clear();
    runtime_state->recipe_message.clear();
    runtime_state->selected_recipe_id = 0;

    if (alarm_history_store) alarm_history_store->SetProjectPath({});
    if (action_history_store) action_history_store->SetProjectPath({});

    vision_state->vision_values.clear();
    vision_state->vision_result_values.clear();
    vision_state->vision_parameter_values.clear();
    vision_state->vision_value_valid.clear();
    // Writes still queued or followed, and releases still owed, name tags and widgets that are
    // about to disappear.
    runtime_state->pending_writes.clear();
    runtime_state->followed_writes.clear();
    runtime_state->owed_releases.clear();
    runtime_state->unknown_results.clear();
    display_state->held_presses = {};
    display_state->open_entries = {};
    display_state->other_pages = {};
    runtime_state->device_failures.clear();
    runtime_state->tag_sample_times.clear();
    runtime_state->tag_change_baselines.clear();
    runtime_state->action_trace.clear();
    runtime_state->alarm_runtime.ClearLive();
    ResetPageNavigation();

    // The lanes work for the old devices and tags, so they stop before the base call below resets
    // the model.
    io_engine->Stop();

    editor_state->selected_widget_ids.clear();
    editor_state->primary_widget_id = 0;
    editor_state->designer_drag_mode = hmi::EditorState::kDesignerDragIdle;
    editor_state->designer_zoom = 0.0f;
    editor_state->canvas_fit_frames = 3;
    editor_state->designer_reveal_widget_id = 0;

    display_state->image_cache_refresh_requested = true;

    // The qualified name selects the base version; a plain NewProject() would call this override
    // again without end.
    HmiProjectModel::NewProject();
}

void RuntimeHmi::ApplySnapshot(ProjectSnapshot snapshot) {
    editor_state->path_editor_widget_id = 0;
    runtime_state->trend_next_due = 0;
    // Checked before the transfer is reset below, since the reset discards the progress. The log
    // entry warns that commands already submitted may have been carried out although the remaining
    // items are dropped.
    if (runtime_state->recipe_transfer.InProgress()) {
        HmiLogger::Instance().Write(static_cast<int>(HmiLogLevel::Warn), "HMI-Recipe",
                                    "工程/编辑快照变更，停止后续配方项；已提交命令可能已执行");
    }
    runtime_state->recipe_transfer = HmiRecipeTransfer();
    runtime_state->recipe_status.clear();
    runtime_state->recipe_message.clear();

    HmiProjectModel::ApplySnapshot(std::move(snapshot));

    // Runs after the base call, so `recipes` is already the new list. With recipe 3 selected, a
    // snapshot holding recipes 1 and 3 keeps the selection, while one holding 1 and 2 sets it to
    // 0.
    const bool selected_recipe_exists = std::any_of(recipes.begin(), recipes.end(), [this](const HmiRecipe& recipe) {
        return recipe.id == runtime_state->selected_recipe_id;
    });
    if (!selected_recipe_exists) runtime_state->selected_recipe_id = 0;
    // The selected ids may be missing from the new model or name other widgets there, and a drag
    // in progress would work on replaced widgets.
    editor_state->selected_widget_ids.clear();
    editor_state->primary_widget_id = 0;
    editor_state->designer_drag_mode = hmi::EditorState::kDesignerDragIdle;
}
