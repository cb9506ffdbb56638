/*
 * Runs the runtime's frame: brings the indexes and the engine's configuration up to date, drains
 * what the lanes produced, and applies it to tags and devices. Vision tags, change actions,
 * alarms, the recipe step, trends and plant publication then work on those fresh values in that
 * order. Within a drained batch, completions go before readings and readings before device passes,
 * because each stage relies on what the one before it settled. The returned flags add up whether
 * something on show changed.
 */
#include "runtime/runtime_tick.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "comm/io_engine.h"
#include "comm/steady_time.h"
#include "model/logging/hmi_logger.h"
#include "runtime/access_session.h"
#include "runtime/alarm_frame.h"
#include "runtime/alarm_runtime.h"
#include "runtime/device_online_rule.h"
#include "runtime/event_actions.h"
#include "runtime/operator_writes.h"
#include "runtime/plant_publication.h"
#include "runtime/plc_read_test.h"
#include "runtime/recipe_download.h"
#include "runtime/recipe_transfer.h"
#include "runtime/recipe_transfer_step.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "runtime/tag_updates.h"
#include "runtime/tick_tag_lists.h"
#include "runtime/trend_sampling_tick.h"

namespace hmi {
namespace {

// Six decimals, so 12.5 reads 12.500000. A text longer than the buffer is cut, not overrun.
std::string FormatNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// How a recipe item's write came back, by what its completion means.
RecipeWriteAck RecipeAcknowledgement(const WriteCompletion& completion) {
    if (completion.error.empty()) return RecipeWriteAck::kAcknowledged;
    // Unknown is kept apart from failed because such a write may still have reached the device.
    return ResultUnknown(completion.failure) ? RecipeWriteAck::kUnknown : RecipeWriteAck::kFailed;
}

}  // namespace

bool ApplyPassToDevice(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, HmiDevice& device,
                       const DevicePass& pass) {
    const bool answered = pass.said == DeviceAnswer::kAnswered;
    // A device without an entry starts at a count of zero.
    const DeviceStateChange change = ApplyDevicePass(device, state.device_failures[device.id], pass);
    // Passes that leave the status as it was end here, so neither the log nor the event actions
    // repeat on each pass.
    if (!change.status_changed) return false;
    HmiLogger::Instance().Write(answered ? HmiLogLevel::Info : HmiLogLevel::Warn, "HMI-Modbus",
                                "device=" + device.name + " " + device.status_text);
    if (device.enabled && change.went_online)
        RunDeviceEventAction(model, state, host, device, device.on_online, "上线");
    if (device.enabled && change.went_offline)
        RunDeviceEventAction(model, state, host, device, device.on_offline, "离线");
    return true;
}

HmiTag* FindTag(HmiProjectModel& model, RuntimeState& state, int id) {
    return state.tag_index.Find(model.tags, id, model.Revisions()[RecordCollection::Tags]);
}

const HmiTag* FindTagToRead(HmiProjectModel& model, RuntimeState& state, int id) {
    return state.tag_index.Find(std::as_const(model.tags), id, model.Revisions()[RecordCollection::Tags]);
}

HmiDevice* FindDevice(HmiProjectModel& model, RuntimeState& state, int id) {
    return state.device_index.Find(model.devices, id, model.Revisions()[RecordCollection::Devices]);
}

void KeepRecordIndexesCurrent(const HmiProjectModel& model, RuntimeState& state) {
    const ModelRevisions& revisions = model.Revisions();
    state.tag_index.KeepCurrent(model.tags, revisions[RecordCollection::Tags]);
    state.device_index.KeepCurrent(model.devices, revisions[RecordCollection::Devices]);
}

void ConfigureIoEngine(const HmiProjectModel& model, IoEngine& engine) {
    const ModelRevisions& revisions = model.Revisions();
    engine.Configure(model.devices, model.tags,
                     {revisions[RecordCollection::Devices], revisions[RecordCollection::Tags]});
}

bool RuntimeTick(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host) {
    // Polled ahead of the early return below, so a read test also moves on while communication is
    // off.
    host.PollPlcReadTest();
    KeepRecordIndexesCurrent(model, state);
    KeepPlantLinkCurrent(model, state, host);
    IoEngine* engine = host.Engine();
    if (state.offline_preview || !state.communication_on || engine == nullptr) return false;
    bool shown_changed = false;
    state.recipe_transfer.CheckDeadline(SteadyNowNs());
    GuardRecipeBinding(state.recipe_transfer, model.tags, model.devices, model.bound_vision_project);
    // Hidden tags follow their widgets' direct addresses before the engine is configured.
    host.SyncDirectAddressTags();
    // The sync may have changed the tag list, so the indexes are brought up to it again before
    // anything looks up a tag.
    KeepRecordIndexesCurrent(model, state);

    // The tick lists hold positions in the tag list, not ids. They must be updated after the sync
    // and before either loop below, or a position could point at another tag.
    if (state.tick_tags.Update(model.devices, model.tags, model.Revisions()[RecordCollection::Devices],
                               model.Revisions()[RecordCollection::Tags]))
        DropIdleBaselines(model.tags, state.tag_change_baselines);

    // Device tags without a usable device show why and lose any write in flight.
    for (const std::size_t i : state.tick_tags.without_usable_device()) {
        HmiTag& tag = model.tags[i];
        // With the entry gone, a late completion of that write no longer matches in ApplyIoResults
        // and cannot overwrite the status set here.
        state.pending_writes.erase(tag.id);
        shown_changed |= MarkTagInvalid(tag, "设备已删除或未启用");
    }

    ConfigureIoEngine(model, *engine);
    shown_changed |= ApplyIoResults(model, state, host, engine->Drain());
    // Checked after the drain, so an answer that arrived in this frame settles its write before
    // the time limit is looked at.
    if (!state.followed_writes.empty()) ReportOverdueWrites(model, state, host, SteadyNowNs());

    const VisionTagSources vision = host.VisionSources();
    // One walk over the vision tags and the tags with a change action: a tag's change depends
    // only on its own value once refreshed.
    for (const std::size_t i : state.tick_tags.vision_or_change()) {
        HmiTag& tag = model.tags[i];
        if (tag.source == kHmiSourceVisionResult || tag.source == kHmiSourceVisionParameter)
            shown_changed |= RefreshVisionTag(tag, vision);
        // Tested after the refresh, so a new vision value fires its action in the same frame.
        // Device tags in this list already got theirs from ApplyIoResults.
        if (TagChangeFires(tag, state.tag_change_baselines)) RunTagChangeAction(model, state, host, tag);
    }

    // Alarm evaluation follows the device events of the applied readings; the recipe step and
    // trend sampling follow it.
    const std::uint64_t events_before = state.alarm_runtime.next_seq;
    EvaluateAlarms(model, state);
    // Evaluation has no result of its own here; a moved sequence number stands for new alarm
    // events.
    shown_changed |= state.alarm_runtime.next_seq != events_before;
    StepRecipeTransfer(model, state, host);
    SampleTrends(model, state, host);
    PublishTagsToPlant(model, state, host);
    return shown_changed;
}

bool ApplyIoResults(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const IoResults& results) {
    bool shown_changed = false;
    // Readings taken before a write was carried out may come in the same batch as its
    // completion; shown after it they would bring the old value back for a moment.
    std::unordered_map<int, std::int64_t> written_at;
    const std::unordered_set<std::uint64_t> lane_owed(results.owed_releases.begin(), results.owed_releases.end());
    for (const WriteCompletion& completion : results.completions) {
        // The recipe transfer and the followed writes go by command id, so they get every
        // completion before the check on the tag's pending write can skip it.
        state.recipe_transfer.OnAcknowledged(completion.command_id, RecipeAcknowledgement(completion), completion.time);
        ReportFollowedCompletion(model, state, host, completion, lane_owed);
        const auto pending = state.pending_writes.find(completion.tag_id);
        // Only the latest write of a tag settles it. If tag 5 waits for command 12, the completion
        // of command 11 is passed over and the tag goes on waiting for 12.
        if (pending == state.pending_writes.end() || pending->second != completion.command_id) continue;
        state.pending_writes.erase(pending);
        // Noted for failed writes too, and before the tag look-up.
        written_at[completion.tag_id] = completion.time;
        HmiTag* tag = FindTag(model, state, completion.tag_id);
        if (tag == nullptr) continue;
        shown_changed |= ApplyWriteCompletion(*tag, completion);
        HmiLogger::Instance().Write(completion.error.empty() ? HmiLogLevel::Info : HmiLogLevel::Error, "HMI-Write",
                                    "command=" + std::to_string(completion.command_id) +
                                        " tag=" + std::to_string(completion.tag_id) + " " + tag->status);
    }
    if (!state.owed_releases.empty()) ReportLaneOwedReleases(model, state, host, lane_owed);

    // Asked once per batch, not per reading: only its own finish below ends the test meanwhile.
    RuntimeHost::ReadTest awaited_test = host.PlcReadTest();
    for (const TagReading& reading : results.readings) {
        // The reading must have been taken after the test began and be free of errors. A failed
        // one leaves the test waiting, until a later reading or the time limit below ends it.
        if (awaited_test.active && !awaited_test.standalone && awaited_test.tag_id == reading.tag_id &&
            reading.time > awaited_test.started_ns && reading.error.empty()) {
            if (const HmiTag* tag = FindTag(model, state, reading.tag_id)) {
                host.FinishPlcReadTest(true, "读取成功：" + tag->address + " = " + PlcReadValueText(*tag, reading) +
                                                 "，响应 " + FormatNumber(reading.elapsed_ms) +
                                                 " ms。PLC 读通信正常。");
                awaited_test.active = false;
            }
        }
        // The sample time and the recipe read-back come before the filters below, so they also get
        // readings that are held back from the display.
        state.tag_sample_times[reading.tag_id] = reading.time;
        state.recipe_transfer.OnReadback(reading.tag_id, reading.value, reading.error.empty(), reading.time);
        // While a write is in flight its tag takes no reading, so the old value does not show in
        // between.
        if (state.pending_writes.contains(reading.tag_id)) continue;
        // With a completion at time 1000, readings at 1000 or earlier are dropped and one at 1001
        // is shown.
        if (const auto written = written_at.find(reading.tag_id);
            written != written_at.end() && reading.time <= written->second)
            continue;
        state.tags_awaiting_reading.erase(reading.tag_id);
        if (HmiTag* tag = FindTag(model, state, reading.tag_id)) shown_changed |= ApplyTagReading(*tag, reading);
        if (!state.unknown_results.empty()) ReportReadingAfterUnknownResult(model, state, host, reading);
    }
    // A device's state follows whole passes, after the readings they are made of.
    for (const DevicePass& pass : results.passes) {
        HmiDevice* device = FindDevice(model, state, pass.device_id);
        if (device == nullptr) continue;
        // Without duplicate ids the indexed device is the only match. Otherwise the loop below
        // gives the pass to each device that carries the id.
        if (!state.device_index.HasDuplicates()) {
            shown_changed |= ApplyPassToDevice(model, state, host, *device, pass);
            continue;
        }
        for (HmiDevice& same_id : model.devices.MutableAll()) {
            if (same_id.id == pass.device_id) shown_changed |= ApplyPassToDevice(model, state, host, same_id, pass);
        }
    }

    // Asked afresh, because a reading above may have finished the test.
    const RuntimeHost::ReadTest read_test = host.PlcReadTest();
    if (read_test.active && !read_test.standalone) {
        const HmiDevice* device = FindDevice(model, state, read_test.device_id);
        const HmiTag* tag = FindTag(model, state, read_test.tag_id);
        if (device == nullptr || tag == nullptr) {
            host.FinishPlcReadTest(false, "测试中断：设备或读取变量已被删除。");
        } else {
            // The limit depends on the device and counts from the start of the test, not from its
            // last reading.
            if (SteadyNowNs() - read_test.started_ns > MillisecondsNs(PlcReadTestLimitMs(*device))) {
                // The tag's own status explains a time-out best, then the device's. An empty or
                // merely waiting status names no cause, so it gives way to a hint on what to
                // check.
                std::string text = tag->status.empty() ? device->status_text : tag->status;
                if (text.empty() || text == "等待通信" || text == "等待首次读取")
                    text = "未收到读取应答；检查串口占用、接线、站号和串口参数";
                host.FinishPlcReadTest(false, "读取失败：" + tag->address + " · " + text);
            }
        }
    }

    return shown_changed;
}

}  // namespace hmi
