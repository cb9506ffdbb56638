#include <string>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "checks/check_windows_state.h"
#include "comm/device_session.h"
#include "model/logging/hmi_logger.h"
#include "model/project_io/project_checks.h"

namespace {

void ClearStep(HmiMacroStep& step) { step.tag_id = 0; }

// A blank project has no device and no tag, so every id its records name is left over from
// earlier edits; after the import it would silently point at an imported record.
void ClearStaleReferences(RuntimeHmi& hmi) {
    for (HmiWidget& widget : hmi.widgets.MutableAll()) {
        widget.display_condition_tag_id = 0;
        widget.interaction_condition_tag_id = 0;
        widget.tag_id = 0;
        widget.write_tag_id = 0;
        widget.click_tag_id = 0;
        widget.read_device = 0;
        widget.write_device = 0;
    }
    for (HmiAlarmRule& rule : hmi.alarms.MutableAll()) {
        rule.tag_id = 0;
        rule.compare_tag_id = 0;
        ClearStep(rule.on_raised);
        ClearStep(rule.on_recovered);
    }
    for (HmiRecipe& recipe : hmi.recipes.MutableAll())
        for (HmiRecipeItem& item : recipe.items) item.tag = 0;
    for (HmiMacro& macro : hmi.restricted_macros.MutableAll())
        for (HmiMacroStep& step : macro.steps) ClearStep(step);
    for (HmiPage& page : hmi.pages.MutableAll()) {
        ClearStep(page.on_enter);
        ClearStep(page.on_leave);
    }
    hmi.trend.tags.clear();
}

}  // namespace

bool RuntimeHmi::ImportCommunicationFromProject(const std::filesystem::path& file, std::string& message) {
    if (!devices.empty() || !tags.empty()) {
        message = "为避免覆盖当前工程，请先在空白工程导入通信配置。";
        return false;
    }
    // Read and checked like an opened project, but never opened: nothing beside the other file
    // (history databases) is created or written.
    RuntimeHmi source(hmi::CreateDeviceSession);
    std::string error;
    if (!source.ReadProjectFile(file, error) || !CheckProjectRecords(source, error)) {
        message = "无法读取旧工程通信配置：" + error;
        return false;
    }
    if (source.devices.empty()) {
        message = "所选工程没有通信设备配置。";
        return false;
    }

    if (runtime_state->communication_on) runtime_state->run_stop_requested = true;  // the shell's run state follows
    SetRunning(false);
    ClearStaleReferences(*this);
    devices = source.devices;
    tags = source.tags;
    for (HmiDevice& device : devices.MutableAll()) {
        device.field_write_validated = false;
        device.field_validation_record.clear();
        device.field_validation_fingerprint.clear();
        device.field_validation_machine_proof.clear();
        device.online = false;
        device.status_text = "已从旧工程导入，等待手动启动通信";
    }
    for (HmiTag& tag : tags.MutableAll()) {
        tag.value = 0.0;
        tag.valid = false;
        tag.status = "从旧工程导入，等待通信读取";
        tag.failures = 0;
        tag.updated_ns = 0;
        tag.read_elapsed_ms = 0.0;
        tag.write_elapsed_ms = 0.0;
        tag.last_command_id = 0;
    }
    next_device_id = source.next_device_id;
    next_tag_id = source.next_tag_id;
    last_device_id = source.last_device_id;

    runtime_state->pending_writes.clear();
    runtime_state->device_failures.clear();
    runtime_state->tags_awaiting_reading.clear();
    runtime_state->tag_sample_times.clear();
    runtime_state->tag_change_baselines.clear();
    check_windows->connection_check_requested = true;
    check_windows->build_precheck_requested = true;
    ++edit_generation;
    MarkChanged(kAllCollections);
    message.clear();
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Communication",
                                "communication_profile_imported devices=" + std::to_string(devices.size()) +
                                    " tags=" + std::to_string(tags.size()));
    return true;
}
