/*
 * Carries out the editing windows' requests on the application object and its state blocks.
 * Look-ups, text writes and the tag picker pass straight through, while opening a window or asking
 * for a check just sets a flag in the check windows' state. The host keeps no data of its own, so
 * the pointers and references it hands out lead into the application's live model and state.
 * Reading another project is the exception: it builds a separate instance that the caller then
 * owns.
 */
#include "app/editor_windows_host.h"

#include "app/runtime_hmi.h"
#include "checks/check_windows_state.h"
#include "comm/device_session.h"
#include "model/records/enumerations.h"
#include "runtime/runtime_state.h"
#include "vision/vision_state.h"

HmiTag* AppEditorWindowsHost::FindTag(int id) { return app_.FindTag(id); }

HmiDevice* AppEditorWindowsHost::FindDevice(int id) { return app_.FindDevice(id); }

bool AppEditorWindowsHost::CommunicationRunning() const { return app_.runtime_state->communication_on; }

void AppEditorWindowsHost::StopCommunication() {
    // Tested before SetRunning(false), while the flag still tells whether communication was on; a
    // stop without running communication raises no request.
    if (app_.runtime_state->communication_on) app_.runtime_state->run_stop_requested = true;
    app_.SetRunning(false);
}

void AppEditorWindowsHost::CommunicationReplaced() {
    hmi::RuntimeState& runtime = *app_.runtime_state;
    // These entries belong to the replaced devices and tags; left in place, they could be taken
    // for results of the new ones.
    runtime.pending_writes.clear();
    runtime.device_failures.clear();
    runtime.tags_awaiting_reading.clear();
    runtime.tag_sample_times.clear();
    runtime.tag_change_baselines.clear();
    app_.check_windows->connection_check_requested = true;
    app_.check_windows->build_precheck_requested = true;
}

void AppEditorWindowsHost::ForgetLiveAlarms() { app_.runtime_state->alarm_runtime.ClearLive(); }

bool AppEditorWindowsHost::EngineerSignedIn() {
    // Brings the access session up to date first, so the role is judged on its present state; this
    // is why the query is not const.
    app_.TickAccess();
    return app_.runtime_state->access_session.HasRole(kHmiRoleEngineer);
}

bool AppEditorWindowsHost::WriteTagText(int tag_id, const std::string& text) { return app_.WriteTagText(tag_id, text); }

const std::map<std::string, double>& AppEditorWindowsHost::VisionKeys(bool results) {
    return results ? app_.vision_state->vision_result_values : app_.vision_state->vision_parameter_values;
}

const HmiVisionValue* AppEditorWindowsHost::FindVisionValue(const std::string& key) {
    const auto found = app_.vision_state->vision_values.find(key);
    // The pointer leads into the live map, so it must not be kept across a project change, which
    // clears the map.
    return found == app_.vision_state->vision_values.end() ? nullptr : &found->second;
}

bool AppEditorWindowsHost::DrawTagPicker(const char* label, int& binding, bool write_binding) {
    return app_.DrawTagPicker(label, binding, write_binding);
}

void AppEditorWindowsHost::OpenCommDiagnostics() { app_.check_windows->show_comm_diagnostics = true; }

void AppEditorWindowsHost::OpenDeviceReport() { app_.check_windows->device_report_open = true; }

std::filesystem::path AppEditorWindowsHost::ChooseCommunicationProject() {
    // An unset chooser gives an empty path, the same answer as a cancelled choice, so callers need
    // one test for both.
    return app_.choose_communication_project ? app_.choose_communication_project() : std::filesystem::path();
}

std::filesystem::path AppEditorWindowsHost::ChooseTagImportFile() {
    return app_.choose_tag_import_file ? app_.choose_tag_import_file() : std::filesystem::path();
}

std::filesystem::path AppEditorWindowsHost::ChooseAlarmCsv(bool save) {
    return app_.choose_alarm_csv ? app_.choose_alarm_csv(save) : std::filesystem::path();
}

std::unique_ptr<HmiProjectModel> AppEditorWindowsHost::ReadProjectAside(const std::filesystem::path& file,
                                                                        std::string& error) {
    auto source = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    // On failure the temporary instance is destroyed on return and the reason stays in `error`;
    // the live project is not involved.
    if (!source->ReadProjectFile(file, error)) return nullptr;
    return source;
}
