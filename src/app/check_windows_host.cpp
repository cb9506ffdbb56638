/*
 * Answers the check windows by reaching through hmi_ into the editor, runtime and vision state.
 * The methods that open something set a show flag and return, so no window is drawn here; the
 * queries read current state or forward to the application object.
 */
#include "app/check_windows_host.h"

#include "comm/io_engine.h"
#include "editor/editor_state.h"
#include "runtime/runtime_state.h"
#include "vision/vision_key_tables.h"

void AppCheckWindowsHost::ShowWidgetProperties(int widget_id) {
    // The data page of the property panel: a finding is about the widget's bindings.
    if (hmi_.LocateWidget(widget_id, 1)) hmi_.editor_state->show_properties = true;
}

void AppCheckWindowsHost::ShowPageProperties() {
    // The selection is held twice, as a list of ids and as one primary id, so both are reset
    // together; 0 means no primary widget.
    hmi_.editor_state->selected_widget_ids.clear();
    hmi_.editor_state->primary_widget_id = 0;
    hmi_.editor_state->show_properties = true;
}

void AppCheckWindowsHost::OpenAlarmRules() { hmi_.editor_state->show_alarm_rules = true; }

void AppCheckWindowsHost::OpenRecipes() { hmi_.runtime_state->show_recipes = true; }

void AppCheckWindowsHost::OpenTrends() { hmi_.runtime_state->show_trends = true; }

const ReportFileChooser& AppCheckWindowsHost::ChooseReportFile() { return hmi_.choose_report_file; }

HmiVisionKeyTables AppCheckWindowsHost::VisionKeys() const { return VisionKeyTablesOf(*hmi_.vision_state); }

const hmi::PlcTagIndex& AppCheckWindowsHost::PlcTagsByDevice() { return hmi_.PlcTagsByDevice(); }

const HmiDevice* AppCheckWindowsHost::FindDevice(int id) { return hmi_.FindDevice(id); }

const HmiTag* AppCheckWindowsHost::FindTag(int id) { return hmi_.FindTag(id); }

bool AppCheckWindowsHost::CommunicationRunning() const { return hmi_.runtime_state->communication_on; }

const hmi::DeviceSessionFactory& AppCheckWindowsHost::SessionFactory() const { return hmi_.session_factory; }

std::vector<hmi::LaneStatus> AppCheckWindowsHost::LaneStatuses(bool recent) {
    // Without an engine the result is an empty list, so a caller cannot tell that case from an
    // engine that reports no lanes.
    if (!hmi_.io_engine) return {};
    return recent ? hmi_.io_engine->RecentLaneStatuses() : hmi_.io_engine->LaneStatuses();
}
