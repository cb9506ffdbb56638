#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/runtime_hmi.h"
#include "model/logging/hmi_logger.h"
#include "runtime/access_session.h"
#include "runtime/device_online_rule.h"
#include "runtime/operator_writes.h"
#include "runtime/recipe_transfer_step.h"
#include "runtime/tag_updates.h"
#include "runtime/tick_tag_lists.h"

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

std::string FormatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

}  // namespace

bool RuntimeHmi::ApplyReadingToDevice(HmiDevice& device, const hmi::TagReading& reading) {
    const hmi::DeviceStateChange change = hmi::ApplyDeviceReading(device, device_failures[device.id], reading);
    if (!change.status_changed) return false;
    HmiLogger::Instance().Write(reading.error.empty() ? HmiLogLevel::Info : HmiLogLevel::Warn, "HMI-Modbus",
                                "device=" + device.name + " " + device.status_text);
    if (device.enabled && change.went_online) RunDeviceEventAction(device, device.on_online, "上线");
    if (device.enabled && change.went_offline) RunDeviceEventAction(device, device.on_offline, "离线");
    return true;
}

HmiTag* RuntimeHmi::FindTag(int id) { return tag_index.Find(tags, id); }

const HmiTag* RuntimeHmi::FindTagToRead(int id) { return tag_index.Find(std::as_const(tags), id); }

HmiDevice* RuntimeHmi::FindDevice(int id) { return device_index.Find(devices, id); }

void RuntimeHmi::ConfigureIoEngine() {
    io_engine->Configure(devices, tags,
                         {Revisions()[RecordCollection::Devices], Revisions()[RecordCollection::Tags]});
}

bool RuntimeHmi::RuntimeTick() {
    PollPlcReadTest();
    if (offline_preview || !communication_on || !io_engine) return false;
    tag_index.AllowRebuild();
    device_index.AllowRebuild();
    bool shown_changed = false;
    recipe_transfer.CheckDeadline(hmi::SteadyNowNs());
    GuardRecipeBinding(recipe_transfer, tags, devices, bound_vision_project);
    // Hidden tags follow their widgets' direct addresses before the engine is configured.
    SyncAllDirectAddressTags();

    if (tick_tags.Update(devices, tags, Revisions()[RecordCollection::Devices], Revisions()[RecordCollection::Tags]))
        hmi::DropIdleBaselines(tags, tag_change_baselines);

    // Device tags without a usable device show why and lose any write in flight.
    for (const std::size_t i : tick_tags.without_usable_device()) {
        HmiTag& tag = tags[i];
        pending_writes.erase(tag.id);
        shown_changed |= hmi::MarkTagInvalid(tag, "设备已删除或未启用");
    }

    ConfigureIoEngine();
    shown_changed |= ApplyIoResults(io_engine->Drain());
    if (!followed_writes.empty()) hmi::ReportOverdueWrites(*this, hmi::SteadyNowNs());

    const hmi::VisionTagSources vision{static_cast<bool>(vision_image), &vision_values, &vision_value_valid,
                                       &vision_result_values, &vision_parameter_values};
    // One walk over the vision tags and the tags with a change action: a tag's change depends
    // only on its own value once refreshed.
    for (const std::size_t i : tick_tags.vision_or_change()) {
        HmiTag& tag = tags[i];
        if (tag.source == kHmiSourceVisionResult || tag.source == kHmiSourceVisionParameter)
            shown_changed |= hmi::RefreshVisionTag(tag, vision);
        if (hmi::TagChangeFires(tag, tag_change_baselines)) RunTagChangeAction(tag);
    }

    // Alarm evaluation follows the device events of the applied readings; the recipe step and
    // trend sampling follow it.
    const std::uint64_t events_before = alarm_runtime.next_seq;
    EvaluateAlarms();
    shown_changed |= alarm_runtime.next_seq != events_before;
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
        recipe_transfer.OnAcknowledged(completion.command_id, !completion.error.empty(), completion.time);
        hmi::ReportFollowedCompletion(*this, completion);
        const auto pending = pending_writes.find(completion.tag_id);
        if (pending == pending_writes.end() || pending->second != completion.command_id) continue;
        pending_writes.erase(pending);
        written_at[completion.tag_id] = completion.time;
        HmiTag* tag = FindTag(completion.tag_id);
        if (tag == nullptr) continue;
        shown_changed |= hmi::ApplyWriteCompletion(*tag, completion);
        HmiLogger::Instance().Write(completion.error.empty() ? HmiLogLevel::Info : HmiLogLevel::Error, "HMI-Write",
                                    "command=" + std::to_string(completion.command_id) +
                                        " tag=" + std::to_string(completion.tag_id) + " " + tag->status);
    }

    for (const hmi::TagReading& reading : results.readings) {
        if (plc_read_test.active && !plc_read_test.standalone && plc_read_test.tag_id == reading.tag_id &&
            reading.time > plc_read_test.started_ns && reading.error.empty()) {
            if (const HmiTag* tag = FindTag(reading.tag_id)) {
                FinishPlcReadTest(true, "读取成功：" + tag->address + " = " + PlcReadValueText(*tag, reading) +
                                            "，响应 " + FormatNumber(reading.elapsed_ms) + " ms。PLC 读通信正常。");
            }
        }
        tag_sample_times[reading.tag_id] = reading.time;
        recipe_transfer.OnReadback(reading.tag_id, reading.value, reading.error.empty(), reading.time);
        if (pending_writes.contains(reading.tag_id)) continue;
        if (const auto written = written_at.find(reading.tag_id);
            written != written_at.end() && reading.time <= written->second)
            continue;
        tags_awaiting_reading.erase(reading.tag_id);
        if (HmiTag* tag = FindTag(reading.tag_id)) shown_changed |= hmi::ApplyTagReading(*tag, reading);
        HmiDevice* device = FindDevice(reading.device_id);
        if (device == nullptr) continue;
        if (!device_index.HasDuplicates()) {
            shown_changed |= ApplyReadingToDevice(*device, reading);
            continue;
        }
        for (HmiDevice& same_id : devices.MutableAll()) {
            if (same_id.id == reading.device_id) shown_changed |= ApplyReadingToDevice(same_id, reading);
        }
    }

    if (plc_read_test.active && !plc_read_test.standalone) {
        const HmiDevice* device = FindDevice(plc_read_test.device_id);
        const HmiTag* tag = FindTag(plc_read_test.tag_id);
        if (device == nullptr || tag == nullptr) {
            FinishPlcReadTest(false, "测试中断：设备或读取变量已被删除。");
        } else {
            if (hmi::SteadyNowNs() - plc_read_test.started_ns > PlcReadTestLimitMs(*device) * kNsPerMs) {
                std::string text = tag->status.empty() ? device->status_text : tag->status;
                if (text.empty() || text == "等待通信" || text == "等待首次读取")
                    text = "未收到读取应答；检查串口占用、接线、站号和串口参数";
                FinishPlcReadTest(false, "读取失败：" + tag->address + " · " + text);
            }
        }
    }

    return shown_changed;
}
