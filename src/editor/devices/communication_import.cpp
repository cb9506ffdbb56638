/*
 * Copies the devices and tags of another project into one that has neither yet. The checks come
 * first, from the empty target through reading the other file to the size the project would grow
 * to, and each refusal returns with a message before the model is touched. After that
 * communication stops, old references are cleared, the records are copied and stripped of their
 * runtime state, and the host is told once the model is complete.
 */
#include <memory>
#include <string>

#include "editor/devices/device_window.h"
#include "editor/editor_windows_host.h"
#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/project_io/project_checks.h"
#include "model/project_io/project_file_size.h"

namespace {

// Only the tag goes; the rest of the step stays as configured.
void ClearStep(HmiMacroStep& step) { step.tag_id = 0; }

// A blank project has no device and no tag, so every id its records name is left over from
// earlier edits; after the import it would silently point at an imported record.
void ClearStaleReferences(HmiProjectModel& model) {
    for (HmiWidget& widget : model.widgets.MutableAll()) {
        widget.display_condition_tag_id = 0;
        widget.interaction_condition_tag_id = 0;
        widget.tag_id = 0;
        widget.write_tag_id = 0;
        widget.click_tag_id = 0;
        widget.read_device = 0;
        widget.write_device = 0;
    }
    for (HmiAlarmRule& rule : model.alarms.MutableAll()) {
        rule.tag_id = 0;
        rule.compare_tag_id = 0;
        ClearStep(rule.on_raised);
        ClearStep(rule.on_recovered);
    }
    for (HmiRecipe& recipe : model.recipes.MutableAll())
        for (HmiRecipeItem& item : recipe.items) item.tag = 0;
    for (HmiMacro& macro : model.restricted_macros.MutableAll())
        for (HmiMacroStep& step : macro.steps) ClearStep(step);
    for (HmiPage& page : model.pages.MutableAll()) {
        ClearStep(page.on_enter);
        ClearStep(page.on_leave);
    }
    // These lists hold nothing but tag references, so they are emptied instead of zeroed.
    model.trend.tags.clear();
    model.plant_link.tags.clear();
}

}  // namespace

bool hmi::ImportCommunicationFromProject(HmiProjectModel& model, EditorWindowsHost& host,
                                         const std::filesystem::path& file, std::string& message) {
    if (!model.devices.empty() || !model.tags.empty()) {
        message = "为避免覆盖当前工程，请先在空白工程导入通信配置。";
        return false;
    }
    // Read and checked like an opened project, but never opened: nothing beside the other file
    // (history databases) is created or written.
    std::string error;
    // The other project lives only for this call; what is taken from it is copied into the model.
    const std::unique_ptr<HmiProjectModel> read = host.ReadProjectAside(file, error);
    if (read == nullptr || !CheckProjectRecords(*read, error)) {
        message = "无法读取旧工程通信配置：" + error;
        return false;
    }
    const HmiProjectModel& source = *read;
    if (source.devices.empty()) {
        message = "所选工程没有通信设备配置。";
        return false;
    }

    // The model holds no device and no tag yet: everything read is added.
    std::uintmax_t added = 0;
    // Each record counts with its largest size in the file, so the sum can overstate the growth
    // but not understate it.
    for (const HmiDevice& device : source.devices) added += RecordFileBytesAtMost(device);
    for (const HmiTag& tag : source.tags) added += RecordFileBytesAtMost(tag);
    if (const std::string refusal = ProjectFileGrowthRefusal(model, added); !refusal.empty()) {
        message = "导入后" + refusal + "，将无法保存，通信配置未导入";
        return false;
    }

    // Nothing below can refuse any more. Communication stops before the device and tag lists it
    // works with are replaced.
    host.StopCommunication();
    ClearStaleReferences(model);
    model.devices = source.devices;
    model.tags = source.tags;
    // A field validation is not carried over: its flag, record, fingerprint and proof are cleared
    // together.
    for (HmiDevice& device : model.devices.MutableAll()) {
        device.field_write_validated = false;
        device.field_validation_record.clear();
        device.field_validation_fingerprint.clear();
        device.field_validation_machine_proof.clear();
        device.online = false;
        device.status_text = "已从旧工程导入，等待手动启动通信";
    }
    // Values read in the other project do not count here; a tag stays invalid until it is read.
    for (HmiTag& tag : model.tags.MutableAll()) {
        tag.value = 0.0;
        tag.valid = false;
        tag.status = "从旧工程导入，等待通信读取";
        tag.failures = 0;
        tag.updated_ns = 0;
        tag.read_elapsed_ms = 0.0;
        tag.write_elapsed_ms = 0.0;
        tag.last_command_id = 0;
    }
    // The records keep their ids, so the counters must come along: with tags up to 40, a blank
    // project's counter could hand out an id already taken.
    model.next_device_id = source.next_device_id;
    model.next_tag_id = source.next_tag_id;
    model.last_device_id = source.last_device_id;

    host.CommunicationReplaced();
    ++model.edit_generation;
    model.MarkChanged(kAllCollections);
    message.clear();
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Communication",
                                "communication_profile_imported devices=" + std::to_string(model.devices.size()) +
                                    " tags=" + std::to_string(model.tags.size()));
    return true;
}
