#include "app/project_opener.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "app/runtime_hmi.h"
#include "checks/check_windows_state.h"
#include "comm/device_session.h"
#include "display/display_state.h"
#include "display/frame_memory.h"
#include "editor/device_panel_state.h"
#include "editor/editor_state.h"
#include "editor/tags/tag_panel_state.h"
#include "exchange/component_library_state.h"
#include "model/project_io/checked_project_read.h"
#include "model/project_io/unreadable_project.h"
#include "model/records/access_config.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"
#include "vision/vision_state.h"

namespace fs = std::filesystem;

namespace {

// Reads and checks the file in `loaded`; nothing else is touched.
bool LoadChecked(RuntimeHmi& loaded, const fs::path& file, std::string& error) {
    HmiAccessConfig access;
    if (!ReadCheckedProjectFile(loaded, access, file, error)) return false;
    loaded.runtime_state->access_session.ApplyConfig(std::move(access));
    return true;
}

// Replaces the live project by the checked one; no check remains from here on.
void ApplyLoaded(RuntimeHmi& hmi, RuntimeHmi& loaded) {
    // The loaded instance is discarded afterwards: its records move into the live model.
    ProjectSnapshot snapshot = loaded.TakeSnapshot();

    hmi.io_engine->Stop();
    hmi.runtime_state->pending_writes.clear();
    // The stopped lanes released every held device output; nothing of the old widgets is owed.
    hmi.runtime_state->followed_writes.clear();
    hmi.runtime_state->owed_releases.clear();
    hmi.runtime_state->unknown_results.clear();
    hmi.display_state->held_presses = {};
    hmi.display_state->open_entries = {};
    hmi.runtime_state->device_failures.clear();
    hmi.runtime_state->tag_sample_times.clear();
    hmi.runtime_state->tag_change_baselines.clear();
    hmi.runtime_state->action_trace.clear();
    hmi.runtime_state->action_trace_panel.ForgetHistory();
    hmi.check_windows->plc_read_test.Reset();
    hmi.editor_state->device_panel->ForgetProject();
    hmi.editor_state->tag_panel->ForgetProject();

    hmi.ApplySnapshot(std::move(snapshot));

    hmi.check_windows->connection_check_issues.clear();
    hmi.check_windows->connection_check_status.clear();
    hmi.check_windows->connection_check_requested = true;
    hmi.check_windows->build_precheck_issues.clear();
    hmi.check_windows->build_precheck_status.clear();
    hmi.check_windows->build_precheck_requested = true;

    hmi.next_visual_master_id = std::max(hmi.next_visual_master_id, loaded.next_visual_master_id);
    hmi.runtime_state->access_session.ApplyConfig(
        static_cast<const HmiAccessConfig&>(loaded.runtime_state->access_session));

    hmi.vision_state->vision_values.clear();
    hmi.vision_state->vision_result_values.clear();
    hmi.vision_state->vision_parameter_values.clear();
    hmi.vision_state->vision_value_valid.clear();
    hmi.runtime_state->alarm_runtime.ClearLive();

    // The histories lie beside the file where its links lead, as its pictures and side folders do.
    hmi.BindAlarmHistory(loaded.ProjectFile());
    hmi.BindActionHistory(loaded.ProjectFile());
    hmi.BindTrendHistory(loaded.ProjectFile());
    hmi.runtime_state->trend_next_due = 0;
    hmi.runtime_state->trend_live.clear();

    hmi.next_device_id = loaded.next_device_id;
    hmi.next_tag_id = loaded.next_tag_id;
    hmi.next_widget_id = loaded.next_widget_id;
    hmi.next_page_id = loaded.next_page_id;
    hmi.next_component_instance_id = loaded.next_component_instance_id;
    hmi.next_alarm_id = loaded.next_alarm_id;
    hmi.next_group_id = loaded.next_group_id;
    hmi.next_recipe_id = std::max(hmi.next_recipe_id, loaded.next_recipe_id);
    hmi.next_restricted_macro_id = std::max(hmi.next_restricted_macro_id, loaded.next_restricted_macro_id);
    hmi.runtime_state->recipe_status.clear();
    hmi.runtime_state->recipe_message.clear();
    hmi.runtime_state->selected_recipe_id = 0;

    hmi.current_page_id = loaded.current_page_id;
    hmi.last_device_id = loaded.last_device_id;
    hmi.ResetPageNavigation();

    hmi.editor_state->designer_zoom = 0.0f;
    hmi.editor_state->canvas_fit_frames = 3;
    // A widget the old project was about to show has the id of another in this one.
    hmi.editor_state->designer_reveal_widget_id = 0;

    hmi.SetProjectFile(loaded.ProjectFile());
    hmi.SetOpenedPermissions(loaded.OpenedPermissions());
    hmi.display_state->image_cache_refresh_requested = true;

    hmi.StartHistory();
    hmi.editor_state->selected_widget_ids.clear();
    hmi.editor_state->primary_widget_id = 0;
    hmi.editor_state->designer_drag_mode = hmi::EditorState::kDesignerDragIdle;
    hmi.editor_state->pending_widget_type = -1;
    hmi.editor_state->pending_vector_symbol = -1;
    hmi.component_library->component_drag_path.clear();
    // Copied widgets carry the ids of the project they came from.
    hmi.editor_state->clipboard.clear();

    hmi.offline_preview_instance.reset();
    hmi.editor_state->preview_window_open = false;
    hmi.editor_state->full_properties_open = false;

    ++hmi.edit_generation;
    // The first frame of the opened project only looks its tags up.
    hmi::KeepRecordIndexesCurrent(hmi, *hmi.runtime_state);
    hmi::AwaitFrameMemory();
}

}  // namespace

bool OpenProjectFile(RuntimeHmi& hmi, const fs::path& file, std::string& error) {
    std::unique_ptr<RuntimeHmi> loaded;
    try {
        loaded = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
        if (!LoadChecked(*loaded, file, error)) return false;
        hmi::PrepareFrameMemory(*loaded);
    } catch (const std::exception& fault) {
        error = UnreadableProjectMessage(fault);
        return false;
    }
    ApplyLoaded(hmi, *loaded);
    error.clear();
    return true;
}
