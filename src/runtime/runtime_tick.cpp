#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/runtime_hmi.h"
#include "vision/vision_state.h"
#include "runtime/runtime_state.h"
#include "display/display_state.h"
#include "checks/check_windows_state.h"
#include "model/logging/hmi_logger.h"
#include "runtime/access_session.h"
#include "runtime/device_online_rule.h"
#include "runtime/operator_writes.h"
#include "runtime/recipe_transfer_step.h"
#include "runtime/tag_updates.h"
#include "runtime/tick_tag_lists.h"
#include "runtime/alarm_runtime.h"
#include "runtime/recipe_transfer.h"

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

std::string FormatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

}  // namespace

bool RuntimeHmi::ApplyReadingToDevice(HmiDevice& device, const hmi::TagReading& reading) {
    const hmi::DeviceStateChange change = hmi::ApplyDeviceReading(device, runtime_state->device_failures[device.id], reading);
    if (!change.status_changed) return false;
    HmiLogger::Instance().Write(reading.error.empty() ? HmiLogLevel::Info : HmiLogLevel::Warn, "HMI-Modbus",
                                "device=" + device.name + " " + device.status_text);
    if (device.enabled && change.went_online) RunDeviceEventAction(device, device.on_online, "上线");
    if (device.enabled && change.went_offline) RunDeviceEventAction(device, device.on_offline, "离线");
    return true;
}

HmiTag* RuntimeHmi::FindTag(int id) { return runtime_state->tag_index.Find(tags, id); }

const HmiTag* RuntimeHmi::FindTagToRead(int id) { return runtime_state->tag_index.Find(std::as_const(tags), id); }

HmiDevice* RuntimeHmi::FindDevice(int id) { return runtime_state->device_index.Find(devices, id); }

void RuntimeHmi::ConfigureIoEngine() {
    io_engine->Configure(devices, tags,
                         {Revisions()[RecordCollection::Devices], Revisions()[RecordCollection::Tags]});
}

bool RuntimeHmi::RuntimeTick() {
    PollPlcReadTest();
    if (runtime_state->offline_preview || !runtime_state->communication_on || !io_engine) return false;
    runtime_state->tag_index.AllowRebuild();
    runtime_state->device_index.AllowRebuild();
    bool shown_changed = false;
    runtime_state->recipe_transfer.CheckDeadline(hmi::SteadyNowNs());
    GuardRecipeBinding(runtime_state->recipe_transfer, tags, devices, bound_vision_project);
    // Hidden tags follow their widgets' direct addresses before the engine is configured.
    SyncAllDirectAddressTags();

    if (runtime_state->tick_tags.Update(devices, tags, Revisions()[RecordCollection::Devices], Revisions()[RecordCollection::Tags]))
        hmi::DropIdleBaselines(tags, runtime_state->tag_change_baselines);

    // Device tags without a usable device show why and lose any write in flight.
    for (const std::size_t i : runtime_state->tick_tags.without_usable_device()) {
        HmiTag& tag = tags[i];
        runtime_state->pending_writes.erase(tag.id);
        shown_changed |= hmi::MarkTagInvalid(tag, "设备已删除或未启用");
    }

    ConfigureIoEngine();
    shown_changed |= ApplyIoResults(io_engine->Drain());
    if (!runtime_state->followed_writes.empty()) hmi::ReportOverdueWrites(*this, hmi::SteadyNowNs());

    const hmi::VisionTagSources vision{static_cast<bool>(display_state->vision_image), &vision_state->vision_values, &vision_state->vision_value_valid,
                                       &vision_state->vision_result_values, &vision_state->vision_parameter_values};
    // One walk over the vision tags and the tags with a change action: a tag's change depends
    // only on its own value once refreshed.
    for (const std::size_t i : runtime_state->tick_tags.vision_or_change()) {
        HmiTag& tag = tags[i];
        if (tag.source == kHmiSourceVisionResult || tag.source == kHmiSourceVisionParameter)
            shown_changed |= hmi::RefreshVisionTag(tag, vision);
        if (hmi::TagChangeFires(tag, runtime_state->tag_change_baselines)) RunTagChangeAction(tag);
    }

    // Alarm evaluation follows the device events of the applied readings; the recipe step and
    // trend sampling follow it.
    const std::uint64_t events_before = runtime_state->alarm_runtime.next_seq;
    EvaluateAlarms();
    shown_changed |= runtime_state->alarm_runtime.next_seq != events_before;
    StepRecipeTransfer();
    SampleTrends();
    return shown_changed;
}

bool RuntimeHmi::ApplyIoResults(const hmi::IoResults& results) {
    bool shown_changed = false;
    // Readings taken before a write was carried out may come in the same batch as its
    // completion; shown after it they would bring the old value back for a moment.
    std::unordered_map<int, std::int64_t> written_at;
    for (const hmi::WriteCompletion& completion : results.completions) {
        runtime_state->recipe_transfer.OnAcknowledged(completion.command_id, !completion.error.empty(), completion.time);
        hmi::ReportFollowedCompletion(*this, completion);
        const auto pending = runtime_state->pending_writes.find(completion.tag_id);
        if (pending == runtime_state->pending_writes.end() || pending->second != completion.command_id) continue;
        runtime_state->pending_writes.erase(pending);
        written_at[completion.tag_id] = completion.time;
        HmiTag* tag = FindTag(completion.tag_id);
        if (tag == nullptr) continue;
        shown_changed |= hmi::ApplyWriteCompletion(*tag, completion);
        HmiLogger::Instance().Write(completion.error.empty() ? HmiLogLevel::Info : HmiLogLevel::Error, "HMI-Write",
                                    "command=" + std::to_string(completion.command_id) +
                                        " tag=" + std::to_string(completion.tag_id) + " " + tag->status);
    }

    for (const hmi::TagReading& reading : results.readings) {
        if (check_windows->plc_read_test.active && !check_windows->plc_read_test.standalone && check_windows->plc_read_test.tag_id == reading.tag_id &&
            reading.time > check_windows->plc_read_test.started_ns && reading.error.empty()) {
            if (const HmiTag* tag = FindTag(reading.tag_id)) {
                FinishPlcReadTest(true, "读取成功：" + tag->address + " = " + PlcReadValueText(*tag, reading) +
                                            "，响应 " + FormatNumber(reading.elapsed_ms) + " ms。PLC 读通信正常。");
            }
        }
        runtime_state->tag_sample_times[reading.tag_id] = reading.time;
        runtime_state->recipe_transfer.OnReadback(reading.tag_id, reading.value, reading.error.empty(), reading.time);
        if (runtime_state->pending_writes.contains(reading.tag_id)) continue;
        if (const auto written = written_at.find(reading.tag_id);
            written != written_at.end() && reading.time <= written->second)
            continue;
        runtime_state->tags_awaiting_reading.erase(reading.tag_id);
        if (HmiTag* tag = FindTag(reading.tag_id)) shown_changed |= hmi::ApplyTagReading(*tag, reading);
        HmiDevice* device = FindDevice(reading.device_id);
        if (device == nullptr) continue;
        if (!runtime_state->device_index.HasDuplicates()) {
            shown_changed |= ApplyReadingToDevice(*device, reading);
            continue;
        }
        for (HmiDevice& same_id : devices.MutableAll()) {
            if (same_id.id == reading.device_id) shown_changed |= ApplyReadingToDevice(same_id, reading);
        }
    }

    if (check_windows->plc_read_test.active && !check_windows->plc_read_test.standalone) {
        const HmiDevice* device = FindDevice(check_windows->plc_read_test.device_id);
        const HmiTag* tag = FindTag(check_windows->plc_read_test.tag_id);
        if (device == nullptr || tag == nullptr) {
            FinishPlcReadTest(false, "测试中断：设备或读取变量已被删除。");
        } else {
            if (hmi::SteadyNowNs() - check_windows->plc_read_test.started_ns > PlcReadTestLimitMs(*device) * kNsPerMs) {
                std::string text = tag->status.empty() ? device->status_text : tag->status;
                if (text.empty() || text == "等待通信" || text == "等待首次读取")
                    text = "未收到读取应答；检查串口占用、接线、站号和串口参数";
                FinishPlcReadTest(false, "读取失败：" + tag->address + " · " + text);
            }
        }
    }

    return shown_changed;
}
