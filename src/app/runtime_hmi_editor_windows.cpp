// The editing windows' members of the application object: each builds the windows' port and
// hands over to the window's own function.
#include "app/editor_windows_host.h"
#include "app/runtime_hmi.h"
#include "editor/alarm_rule_adding.h"
#include "editor/alarm_rule_window.h"
#include "editor/alarm_rules_csv_file.h"
#include "editor/devices/device_section.h"
#include "editor/devices/device_window.h"
#include "editor/editor_state.h"
#include "editor/macro_window.h"
#include "editor/plant_link_window.h"
#include "editor/tags/tag_panel_state.h"
#include "editor/tags/tag_window.h"
#include "editor/windows/string_table_window.h"
#include "editor/windows/visual_master_window.h"

// Hands over primary_widget_id alone and not the whole editor state, so this window depends on the
// selected widget and on nothing else the editor keeps.
void RuntimeHmi::DrawVisualMasters(bool& modified) {
    hmi::DrawVisualMasters(*this, editor_state->primary_widget_id, modified);
}

void RuntimeHmi::DrawStringTable(bool& changed) { hmi::DrawStringTable(*this, changed); }

// The device window also gets import_device out of the tag panel's state. DrawTags passes that
// whole panel state, so both windows work on the same field, and a change to its meaning concerns
// both. device_panel and tag_panel must both be set by now, as they are dereferenced here.
void RuntimeHmi::DrawDevices(bool& open, bool& modified) {
    AppEditorWindowsHost host(*this);
    hmi::DrawDevices(*this, *editor_state->device_panel, editor_state->tag_panel->import_device, host, open, modified);
}

// Uses nothing of the application object: the result goes straight into binding and modified, both
// owned by the caller.
void RuntimeHmi::DrawDeviceEventAction(bool& modified, const char* label, HmiMacroStep& binding) {
    hmi::DrawDeviceEventAction(modified, label, binding);
}

bool RuntimeHmi::ImportCommunicationFromProject(const std::filesystem::path& file, std::string& message) {
    AppEditorWindowsHost host(*this);
    return hmi::ImportCommunicationFromProject(*this, host, file, message);
}

void RuntimeHmi::DrawTags(bool& open, bool& modified) {
    AppEditorWindowsHost host(*this);
    hmi::DrawTags(*this, *editor_state->tag_panel, host, open, modified);
}

// Two results come back by reference beside the return value: imported for the count and error for
// the text.
bool RuntimeHmi::ImportTagFile(const std::filesystem::path& path, int device_id, int& imported, std::string& error) {
    AppEditorWindowsHost host(*this);
    return hmi::ImportTagFile(*this, host, path, device_id, imported, error);
}

// Stays const because the export needs the model alone. The import below changes the model and
// also needs the host, so it cannot be const.
bool RuntimeHmi::ExportAlarmRulesCsv(const std::filesystem::path& path, std::string& error) const {
    return hmi::ExportAlarmRulesCsv(*this, path, error);
}

// What happens to a rule whose id is already taken is the caller's choice, made through
// overwrite_same_id and passed on as given.
bool RuntimeHmi::ImportAlarmRulesCsv(const std::filesystem::path& path, bool overwrite_same_id, int& imported,
                                     std::string& error) {
    AppEditorWindowsHost host(*this);
    return hmi::ImportAlarmRulesCsv(*this, host, path, overwrite_same_id, imported, error);
}

// Gets the whole editor state, as DrawAlarmRules and DrawMacros do, so the three can share what it
// holds about the rule or macro being edited.
void RuntimeHmi::AddAlarmRule(bool& modified) {
    AppEditorWindowsHost host(*this);
    hmi::AddAlarmRule(*this, *editor_state, host, modified);
}

// No host is built here: the window works on the model and its own state in plant_link_window.
void RuntimeHmi::DrawPlantLinkSettings(bool& modified) {
    hmi::DrawPlantLinkWindow(*this, *editor_state->plant_link_window, modified);
}

void RuntimeHmi::DrawAlarmRules(bool& modified) {
    AppEditorWindowsHost host(*this);
    hmi::DrawAlarmRules(*this, *editor_state, host, modified);
}

void RuntimeHmi::DrawMacros(bool& modified) {
    AppEditorWindowsHost host(*this);
    hmi::DrawMacros(*this, *editor_state, host, modified);
}
