/*
 * Empties the running instance in place, member by member, and leaves one default page. Results
 * and previews go first, then live values and the I/O engine, then the records, and last the undo
 * history, selection and id counters. A member that is not reset here carries over into the new
 * project.
 */
#include "model/app/runtime_hmi.h"

// A blank project in this instance. The engineer's favourite colours, text labels and last
// chosen device stay; nothing of the previous project can be undone afterwards.
void RuntimeHmi::NewProject() {
    plc_read_test.Reset();
    build_precheck_issues.clear();
    build_precheck_status.clear();
    // The old results are gone, so both checks are requested again for the blank project.
    build_precheck_requested = true;
    connection_check_issues.clear();
    connection_check_status.clear();
    connection_check_requested = true;

    address_replace.results.clear();
    path_editor_widget_id = 0;
    pending_widget_type = -1;
    pending_vector_symbol = -1;
    device_panel.Reset();
    clipboard.clear();
    component_library_preview.reset();
    offline_preview_instance.reset();
    preview_window_open = false;

    visual_masters.clear();
    next_visual_master_id = 1;
    selected_master_id = 0;
    master_name_edit.clear();
    master_message.clear();

    // Counts on instead of returning to 0, so a generation number remembered from the previous
    // project does not match.
    ++edit_generation;

    access_session.ApplyConfig(HmiAccessConfig());

    trend = HmiTrendConfig();
    trend_next_due = 0;
    // The stores are optional, hence the null checks; the path is empty because the new project
    // has no file yet.
    if (trend_store) trend_store->SetProjectPath({});

    recipe_transfer = HmiRecipeTransfer();
    recipe_status.clear();
    recipe_message.clear();
    recipes.clear();
    next_recipe_id = 1;
    selected_recipe_id = 0;

    if (alarm_history_store) alarm_history_store->SetProjectPath({});
    if (action_history_store) action_history_store->SetProjectPath({});

    bound_vision_project.clear();
    vision_values.clear();
    vision_result_values.clear();
    vision_parameter_values.clear();
    vision_value_valid.clear();
    pending_writes.clear();
    alarm_runtime.ClearLive();
    ResetPageNavigation();

    // Stops the engine while the devices and tags still exist; they are cleared only afterwards.
    io_engine->Stop();

    widgets.clear();
    tags.clear();
    devices.clear();
    alarms.clear();
    localized_texts.clear();
    runtime_language = 0;

    // The current page id of 1 and the next page id of 2 set below count on this default page
    // having id 1.
    pages.assign(1, HmiPage());

    restricted_macros.clear();
    next_restricted_macro_id = 1;

    // The stacks, the pending flag and the saved snapshot go together; one left behind could bring
    // back records of the previous project.
    undo_stack.clear();
    redo_stack.clear();
    edit_pending = false;
    edit_before = ProjectSnapshot();

    selected_widget_ids.clear();
    primary_widget_id = 0;
    current_page_id = 1;
    designer_drag_mode = kDesignerDragIdle;
    designer_zoom = 0.0f;
    canvas_fit_frames = 3;

    next_device_id = 1;
    next_tag_id = 1;
    next_widget_id = 1;
    next_component_instance_id = 1;
    next_alarm_id = 1;
    next_group_id = 1;
    next_page_id = 2;

    project_path.clear();
    image_cache_refresh_requested = true;
}
