#include <string>
#include <utility>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "checks/check_windows_state.h"
#include "runtime/operator_writes.h"
#include "runtime/recipe_transfer.h"

namespace {

constexpr const char* kReadTestEndedByStart = "独立测试已结束：正式通信正在启动，请重新测试。";
constexpr const char* kReadTestEndedByStop = "测试中断：通信已停止。";
constexpr const char* kTagAwaitingFirstRead = "等待首次读取";
constexpr const char* kDeviceAwaitingCommunication = "等待通信";
constexpr const char* kCommunicationStopped = "通信已停止";
constexpr const char* kReleaseOnStop = "通信停止";

void MarkStatuses(RuntimeHmi& hmi, const char* tag_status, const char* device_status) {
    hmi.runtime_state->tags_awaiting_reading.clear();
    for (HmiTag& tag : hmi.tags.MutableAll()) {
        if (tag.source != kHmiSourceDevice) continue;
        tag.valid = false;
        tag.status = tag_status;
        hmi.runtime_state->tags_awaiting_reading.insert(tag.id);
    }
    for (HmiDevice& device : hmi.devices.MutableAll()) {
        device.online = false;
        device.status_text = device_status;
    }
}

}  // namespace

void RuntimeHmi::SetRunning(bool on) {
    if (on && !runtime_state->access_session.HasRole(kHmiRoleOperator)) return;
    if (on && check_windows->plc_read_test.active && check_windows->plc_read_test.standalone) FinishPlcReadTest(false, kReadTestEndedByStart);

    const bool changed = runtime_state->communication_on != on;
    runtime_state->communication_on = on;

    if (!on) {
        // Stopping is repeated in full even when already off: no lane, no pending write and no
        // transfer may survive a stop.
        if (check_windows->plc_read_test.active && !check_windows->plc_read_test.standalone) FinishPlcReadTest(false, kReadTestEndedByStop);
        if (runtime_state->recipe_transfer.InProgress()) runtime_state->recipe_transfer.StopTransfer();
        if (io_engine) io_engine->Stop();
        runtime_state->pending_writes.clear();
        ReleaseHeldButtons(kReleaseOnStop, true);
        hmi::ReportUnansweredWrites(*this, kCommunicationStopped);
        runtime_state->device_failures.clear();
        runtime_state->trend_next_due = 0;
    }

    if (!changed) return;
    if (on) {
        MarkStatuses(*this, kTagAwaitingFirstRead, kDeviceAwaitingCommunication);
        runtime_state->device_failures.clear();
    } else {
        MarkStatuses(*this, kCommunicationStopped, kCommunicationStopped);
    }
    EvaluateAlarms();
}

bool RuntimeHmi::TakeStartRequest() {
    const bool requested = runtime_state->run_start_requested;
    runtime_state->run_start_requested = false;
    return requested && runtime_state->access_session.HasRole(kHmiRoleOperator);
}

bool RuntimeHmi::TakeStopRequest() { return std::exchange(runtime_state->run_stop_requested, false); }

bool RuntimeHmi::TakeCanvasRequest() { return std::exchange(runtime_state->canvas_requested, false); }
