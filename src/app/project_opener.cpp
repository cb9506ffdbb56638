#include "app/project_opener.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "comm/device_session.h"
#include "app/runtime_hmi.h"
#include "model/project_io/project_checks.h"
#include "model/project_io/visual_master_validation.h"

namespace fs = std::filesystem;

namespace {

// Reads and checks the file in `loaded`; nothing else is touched.
bool LoadChecked(RuntimeHmi& loaded, const fs::path& file, std::string& error) {
  return loaded.ReadProjectFile(file, error) && ValidateVisualMasters(loaded, error) &&
         CheckProjectRecords(loaded, error);
}

// Replaces the live project by the checked one; no check remains from here on.
void ApplyLoaded(RuntimeHmi& hmi, RuntimeHmi& loaded, const fs::path& file) {
  // The loaded instance is discarded afterwards: its records move into the live model.
  ProjectSnapshot snapshot = loaded.TakeSnapshot();

  hmi.io_engine->Stop();
  hmi.pending_writes.clear();
  // The stopped lanes released every held device output; nothing of the old widgets is owed.
  hmi.followed_writes.clear();
  hmi.held_presses = {};
  hmi.open_entries = {};
  hmi.device_failures.clear();
  hmi.tag_sample_times.clear();
  hmi.tag_change_baselines.clear();
  hmi.action_trace.clear();
  hmi.action_trace_panel.ForgetHistory();
  hmi.plc_read_test.Reset();
  hmi.device_panel.ForgetProject();

  hmi.ApplySnapshot(std::move(snapshot));

  hmi.connection_check_issues.clear();
  hmi.connection_check_status.clear();
  hmi.connection_check_requested = true;
  hmi.build_precheck_issues.clear();
  hmi.build_precheck_status.clear();
  hmi.build_precheck_requested = true;

  hmi.next_visual_master_id = std::max(hmi.next_visual_master_id, loaded.next_visual_master_id);
  hmi.access_session.ApplyConfig(static_cast<const HmiAccessConfig&>(loaded.access_session));

  hmi.vision_values.clear();
  hmi.vision_result_values.clear();
  hmi.vision_parameter_values.clear();
  hmi.vision_value_valid.clear();
  hmi.alarm_runtime.ClearLive();

  hmi.BindAlarmHistory(file);
  hmi.BindActionHistory(file);
  hmi.BindTrendHistory(file);
  hmi.trend_next_due = 0;
  hmi.trend_live.clear();

  hmi.next_device_id = loaded.next_device_id;
  hmi.next_tag_id = loaded.next_tag_id;
  hmi.next_widget_id = loaded.next_widget_id;
  hmi.next_page_id = loaded.next_page_id;
  hmi.next_component_instance_id = loaded.next_component_instance_id;
  hmi.next_alarm_id = loaded.next_alarm_id;
  hmi.next_group_id = loaded.next_group_id;
  hmi.next_recipe_id = std::max(hmi.next_recipe_id, loaded.next_recipe_id);
  hmi.next_restricted_macro_id =
      std::max(hmi.next_restricted_macro_id, loaded.next_restricted_macro_id);
  hmi.recipe_status.clear();
  hmi.recipe_message.clear();
  hmi.selected_recipe_id = 0;

  hmi.current_page_id = loaded.current_page_id;
  hmi.last_device_id = loaded.last_device_id;
  hmi.ResetPageNavigation();

  hmi.designer_zoom = 0.0f;
  hmi.canvas_fit_frames = 3;

  hmi.project_path = loaded.project_path;
  hmi.image_cache_refresh_requested = true;

  hmi.undo_stack.clear();
  hmi.redo_stack.clear();
  hmi.edit_pending = false;
  hmi.edit_before = SharedSnapshot();
  hmi.selected_widget_ids.clear();
  hmi.primary_widget_id = 0;
  hmi.designer_drag_mode = RuntimeHmi::kDesignerDragIdle;
  hmi.pending_widget_type = -1;
  hmi.pending_vector_symbol = -1;
  hmi.component_drag_path.clear();
  // Copied widgets carry the ids of the project they came from.
  hmi.clipboard.clear();

  hmi.offline_preview_instance.reset();
  hmi.preview_window_open = false;
  hmi.full_properties_open = false;

  ++hmi.edit_generation;
}

}  // namespace

bool OpenProjectFile(RuntimeHmi& hmi, const fs::path& file, std::string& error) {
  std::unique_ptr<RuntimeHmi> loaded;
  try {
    loaded = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    if (!LoadChecked(*loaded, file, error)) return false;
  } catch (const std::exception&) {
    error = "组态文件格式无效或读取失败";
    return false;
  }
  ApplyLoaded(hmi, *loaded, file);
  error.clear();
  return true;
}
