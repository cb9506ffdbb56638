#include <algorithm>
#include <utility>

#include "app/runtime_hmi.h"
#include "model/logging/hmi_logger.h"

// A blank project in this instance: the editor, runtime and check state of the previous project
// goes, then the model is reset.
void RuntimeHmi::NewProject() {
    plc_read_test.Reset();
    build_precheck_issues.clear();
    build_precheck_status.clear();
    build_precheck_requested = true;
    connection_check_issues.clear();
    connection_check_status.clear();
    connection_check_requested = true;

    address_replace.preview = HmiAddressReplacePreview();
    address_replace.preview_shown = false;
    address_replace.confirm_shown = false;
    path_editor_widget_id = 0;
    pending_widget_type = -1;
    pending_vector_symbol = -1;
    component_drag_path.clear();
    device_panel.ForgetProject();
    clipboard.clear();
    component_library_preview.reset();
    offline_preview_instance.reset();
    preview_window_open = false;

    access_session.ApplyConfig(HmiAccessConfig());

    trend_next_due = 0;
    trend_live.clear();
    if (trend_store) trend_store->SetProjectPath({});

    recipe_transfer = HmiRecipeTransfer();
    recipe_status.clear();
    recipe_message.clear();
    selected_recipe_id = 0;

    if (alarm_history_store) alarm_history_store->SetProjectPath({});
    if (action_history_store) action_history_store->SetProjectPath({});

    vision_values.clear();
    vision_result_values.clear();
    vision_parameter_values.clear();
    vision_value_valid.clear();
    pending_writes.clear();
    followed_writes.clear();
    held_presses = {};
    open_entries = {};
    device_failures.clear();
    tag_sample_times.clear();
    tag_change_baselines.clear();
    action_trace.clear();
    alarm_runtime.ClearLive();
    ResetPageNavigation();

    io_engine->Stop();

    selected_widget_ids.clear();
    primary_widget_id = 0;
    designer_drag_mode = kDesignerDragIdle;
    designer_zoom = 0.0f;
    canvas_fit_frames = 3;

    image_cache_refresh_requested = true;

    HmiProjectModel::NewProject();
}

void RuntimeHmi::ApplySnapshot(ProjectSnapshot snapshot) {
    path_editor_widget_id = 0;
    trend_next_due = 0;
    if (recipe_transfer.InProgress()) {
        HmiLogger::Instance().Write(static_cast<int>(HmiLogLevel::Warn), "HMI-Recipe",
                                    "工程/编辑快照变更，停止后续配方项；已提交命令可能已执行");
    }
    recipe_transfer = HmiRecipeTransfer();
    recipe_status.clear();
    recipe_message.clear();

    HmiProjectModel::ApplySnapshot(std::move(snapshot));

    const bool selected_recipe_exists = std::any_of(
        recipes.begin(), recipes.end(), [this](const HmiRecipe& recipe) { return recipe.id == selected_recipe_id; });
    if (!selected_recipe_exists) selected_recipe_id = 0;
    selected_widget_ids.clear();
    primary_widget_id = 0;
    designer_drag_mode = kDesignerDragIdle;
}
