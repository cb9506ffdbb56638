#include "shell/workbench/workspace.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <utility>

#include "app/runtime_hmi.h"
#include "comm/io_engine.h"
#include "display/display_state.h"
#include "display/runtime_page_parts.h"
#include "editor/address_replace_state.h"
#include "editor/editor_state.h"
#include "editor/plant_link_window.h"
#include "model/logging/hmi_logger.h"
#include "model/project_io/project_file_size.h"
#include "runtime/runtime_state.h"
#include "shell/workbench/help_window.h"
#include "shell/workbench/work_area.h"
#include "vision/vision_state.h"
#include "window/appearance_settings.h"
#include "window/string_input.h"

namespace {

constexpr ImGuiWindowFlags kBackgroundFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;

void PlaceNextWindow(const WorkspaceRect& rect, ImGuiCond condition) {
    ImGui::SetNextWindowPos(ImVec2(rect.x, rect.y), condition);
    ImGui::SetNextWindowSize(ImVec2(rect.width, rect.height), condition);
}

void StopFieldCommunication(RuntimeHmi& hmi) { hmi.StopLanes("进入编辑"); }

void RestoreRecommendedLayout(RuntimeHmi& hmi) {
    hmi.editor_layout_preset_changed = false;
    hmi.editor_state->canvas_fit_frames = 3;
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Layout", "recommended_editor_layout_restored");
}

void DrawEditorRegions(RuntimeHmi& hmi, const WorkspaceState& state, const WorkspaceFrame& frame) {
    const ImGuiCond placement = state.layout_preset != kLayoutPresetCustom ? ImGuiCond_Always : ImGuiCond_FirstUseEver;
    PlaceNextWindow(state.regions.palette, placement);
    hmi.DrawPalette(*frame.modified, *frame.devices_open, *frame.tags_open);
    // The designer asks for the property panel (double click, "属性…"): the docked panel comes forward.
    if (std::exchange(hmi.editor_state->show_properties, false)) ImGui::SetNextWindowFocus();
    PlaceNextWindow(state.regions.properties, placement);
    hmi.DrawProperties(*frame.modified, false);
    PlaceNextWindow(state.regions.designer, placement);
    hmi.DrawRuntimePage(true, *frame.modified, false);
}

void DrawEditingOnlyPanels(RuntimeHmi& hmi, bool& modified) {
    if (hmi.editor_state->full_properties_open) hmi.DrawProperties(modified, true);
    hmi.DrawAddressReplace(modified);
    hmi.DrawVectorLibrary(modified);
    hmi.DrawMacros(modified);
    hmi.DrawVisualMasters(modified);
    hmi.DrawStringTable(modified);
    hmi.DrawPlantLinkSettings(modified);
    hmi.DrawPathEditor(modified);
    hmi.DrawImageResources(modified);
    hmi.DrawBatchTools(modified);
    hmi.DrawComponentLibrary(modified);
    hmi.DrawConnectionCheck();
    hmi.DrawBuildPrecheck();
}

// Draws the open offline preview of an editing frame. Otherwise its popup is closed: a modal
// that no frame draws would still block every window of the editor.
void DrawOfflinePreview(RuntimeHmi& hmi, bool editing) {
    RuntimeHmi* preview = hmi.offline_preview_instance.get();
    if (!editing || preview == nullptr || !preview->editor_state->preview_window_open) {
        hmi::ClosePopupWindow(hmi::PopupWindowName(true));
        return;
    }
    ImGui::SetNextWindowSize(ImVec2(1100.0f, 760.0f), ImGuiCond_Appearing);
    preview->display_state->vision_image = hmi.display_state->vision_image;
    preview->vision_state->vision_link_live = hmi.vision_state->vision_link_live;
    // The preview's own model changes (a vision source choice) are not the project's.
    bool preview_modified = false;
    preview->DrawRuntimePage(false, preview_modified, false);
    preview->DrawPopupPage(false, preview_modified);
}

void CommitWhenQuiet(RuntimeHmi& hmi, bool& modified) {
    if (ImGui::IsAnyItemActive() || ImGui::IsMouseDown(ImGuiMouseButton_Left)) return;
    if (hmi.CommitEdit()) modified = true;
}

}  // namespace

bool IsEditingFrame(const RuntimeHmi& hmi, bool editor_mode) {
    return editor_mode && hmi.runtime_state->access_session.HasRole(kHmiRoleEngineer);
}

void DrawWorkspace(RuntimeHmi& hmi, WorkspaceState& state, const WorkspaceFrame& frame) {
    // A text field without a bound of its own takes only what the project file has room for.
    const ProjectTextRoom room([&hmi](std::uintmax_t added) { return ProjectFileGrowthRefusal(hmi, added); });
    hmi.TickAccess();
    const bool editing = IsEditingFrame(hmi, frame.editor_mode);
    if (!hmi.runtime_state->access_session.HasRole(kHmiRoleEngineer)) {
        *frame.devices_open = false;
        *frame.tags_open = false;
        hmi.editor_state->address_replace->open = false;
        hmi.editor_state->show_alarm_rules = false;
        hmi.editor_state->show_macros = false;
        hmi.editor_state->plant_link_window->open = false;
    }
    state.editing = editing;
    if (hmi.display_state->image_cache_refresh_requested) {
        if (hmi.clear_image_cache) hmi.clear_image_cache();
        hmi.display_state->image_cache_refresh_requested = false;
    }
    state.runtime_changed = false;
    if (editing) {
        hmi.BeginEdit();
        StopFieldCommunication(hmi);
        hmi.PollPlcReadTest();
    } else {
        if (hmi.CommitEdit()) *frame.modified = true;
        if (!hmi.runtime_state->offline_preview) state.runtime_changed = hmi.RuntimeTick();
    }

    const WorkArea work = CurrentWorkArea();
    const float command_bar = hmi.standalone_host ? kCommandBarBaseHeight * AppearanceSettings().scale : 0.0f;
    const WorkspaceRect area = WorkspaceArea(work.position.x, work.position.y, work.size.x, work.size.y, command_bar);
    state.regions = CutWorkspaceRegions(area, PresetFractions(hmi.editor_layout_preset), hmi.standalone_host);
    state.has_log_region = editing && hmi.standalone_host;

    // Only the editor's regions leave the background visible; the runtime page window covers the
    // same area, and painting both would cost the renderer a full layer of pixels every frame.
    if (editing) {
        PlaceNextWindow(area, ImGuiCond_Always);
        ImGui::SetNextWindowBgAlpha(1.0f);
        ImGui::Begin("##hmi_workspace_background", nullptr, kBackgroundFlags);
        // Always behind the page and the panels, whatever order they first appeared in.
        ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
        ImGui::End();
        if (hmi.editor_layout_preset_changed) RestoreRecommendedLayout(hmi);
        hmi.RunUndoKeys(*frame.modified);
        DrawEditorRegions(hmi, state, frame);
    } else {
        PlaceNextWindow(area, ImGuiCond_Always);
        hmi.DrawRuntimePage(false, *frame.modified, false);
    }
    hmi.DrawPopupPage(editing, *frame.modified);

    hmi.DrawDevices(*frame.devices_open, *frame.modified);
    hmi.DrawDevicePackageCatalog();
    hmi.DrawDeviceReport();
    hmi.DrawTags(*frame.tags_open, *frame.modified);
    hmi.DrawAlarmRules(*frame.modified);
    if (editing) DrawEditingOnlyPanels(hmi, *frame.modified);
    hmi.DrawCommDiagnostics();
    hmi.DrawMaintenanceBoard();
    hmi.DrawActionTrace();
    DrawHelpWindow(state.help_open);
    hmi.DrawAlarmHistory();
    hmi.editing_enabled = editing;
    hmi.DrawRecipes(editing, *frame.modified);
    hmi.DrawTrends(editing, *frame.modified);
    // The users and permissions page, also opened as the login prompt after a refusal for role.
    hmi.DrawAccess(*frame.modified);

    DrawOfflinePreview(hmi, editing);
    if (editing) {
        // Tag changes that follow a widget edit belong to the same undo step.
        hmi.SyncAllDirectAddressTags();
        CommitWhenQuiet(hmi, *frame.modified);
    }
}
