/*
 * Switches field communication on and off and hands each raised run request to its taker once. A
 * stop first halts the lanes and settles the writes they still answered, then drops the pending
 * bookkeeping, lets held widgets go and reports what is left unanswered. When the switch really
 * changes, device tags and devices get a waiting or stopped status and the alarms are evaluated on
 * it.
 */
#include "runtime/run_control.h"

#include <string>
#include <utility>

#include "comm/io_engine.h"
#include "model/records/tag_reading_reset.h"
#include "runtime/alarm_frame.h"
#include "runtime/operator_writes.h"
#include "runtime/recipe_transfer.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"

namespace hmi {
namespace {

constexpr const char* kReadTestEndedByStart = "独立测试已结束：正式通信正在启动，请重新测试。";
constexpr const char* kReadTestEndedByStop = "测试中断：通信已停止。";
constexpr const char* kDeviceAwaitingCommunication = "等待通信";
constexpr const char* kCommunicationStopped = "通信已停止";
constexpr const char* kReleaseOnStop = "通信停止";

// Rebuilds the awaiting set from nothing, so ids of deleted tags do not linger. Tags from other
// sources keep their validity. ApplyIoResults takes an id out again once a reading of that tag is
// accepted.
void MarkStatuses(HmiProjectModel& model, RuntimeState& state, const char* tag_status, const char* device_status) {
    state.tags_awaiting_reading.clear();
    for (HmiTag& tag : model.tags.MutableAll()) {
        if (tag.source != kHmiSourceDevice) continue;
        tag.valid = false;
        tag.status = tag_status;
        state.tags_awaiting_reading.insert(tag.id);
    }
    for (HmiDevice& device : model.devices.MutableAll()) {
        device.online = false;
        device.status_text = device_status;
    }
}

}  // namespace

void StopLanes(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, const char* reason) {
    std::vector<WriteCompletion> undrained;
    // Without an engine the list stays empty and the clean-up below still runs.
    if (IoEngine* engine = host.Engine()) undrained = engine->Stop();
    // Answers that came before the stop settle their writes; the releases the lanes wrote on
    // their own are told on the held widgets first, the rest in the trace.
    std::vector<WriteCompletion> lane_releases;
    for (WriteCompletion& completion : undrained) {
        if (completion.command_id == 0)
            lane_releases.push_back(std::move(completion));
        else
            ReportFollowedCompletion(model, state, host, completion, {});
    }
    state.pending_writes.clear();
    // No reading comes any more to show what an unanswered write did.
    state.unknown_results.clear();
    host.ReleaseHeldButtons(reason, &lane_releases);
    ReportStoppedLaneReleases(model, state, host, lane_releases);
}

void SetRunning(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, bool on) {
    // Only starting needs the operator role; a stop goes through for anyone.
    if (on && !state.access_session.HasRole(kHmiRoleOperator)) return;
    const RuntimeHost::ReadTest read_test = host.PlcReadTest();
    if (on && read_test.active && read_test.standalone) host.FinishPlcReadTest(false, kReadTestEndedByStart);

    const bool changed = state.communication_on != on;
    state.communication_on = on;

    if (!on) {
        // Stopping is repeated in full even when already off: no lane, no pending write and no
        // transfer may survive a stop.
        if (read_test.active && !read_test.standalone) host.FinishPlcReadTest(false, kReadTestEndedByStop);
        if (state.recipe_transfer.InProgress()) state.recipe_transfer.StopTransfer();
        StopLanes(model, state, host, kReleaseOnStop);
        ReportUnansweredWrites(model, state, host, kCommunicationStopped);
        state.device_failures.clear();
        state.trend_next_due = 0;
    }

    // A repeated start ends here, so tags that already have readings are not marked invalid again.
    if (!changed) return;
    if (on) {
        MarkStatuses(model, state, kTagAwaitingFirstReading, kDeviceAwaitingCommunication);
        state.device_failures.clear();
    } else {
        MarkStatuses(model, state, kCommunicationStopped, kCommunicationStopped);
    }
    // Evaluated here because RuntimeTick returns before its own evaluation while communication is
    // off.
    EvaluateAlarms(model, state);
}

// The request is cleared even when the role is missing, so a refused start does not take effect at
// a later login.
bool TakeStartRequest(RuntimeState& state) {
    const bool requested = state.run_start_requested;
    state.run_start_requested = false;
    return requested && state.access_session.HasRole(kHmiRoleOperator);
}

bool TakeStopRequest(RuntimeState& state) { return std::exchange(state.run_stop_requested, false); }

bool TakeCanvasRequest(RuntimeState& state) { return std::exchange(state.canvas_requested, false); }

}  // namespace hmi
