/*
 * Starts and stops a production run: hmi::SetRunning switches field communication, then the vision
 * link gets its command. A start reads the outcome back from communication_on and goes on to the
 * device log and vision only when that is set. Neither action returns a result, so a caller learns
 * from `running` whether a start took hold.
 */
#include <string>

#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "runtime/run_control.h"
#include "runtime/runtime_state.h"
#include "shell/actions/run_actions.h"
#include "vision/hmi_vision_client.h"

namespace {

// Values other than 1 and 2 are logged as N, so an out-of-range parity looks like no parity in the
// log.
const char* ParityLetter(int parity) {
    switch (parity) {
    case 1: return "O";
    case 2: return "E";
    default: return "N";
    }
}

// Device A on COM3 with 9600 baud, 8 data bits, parity 0, 1 stop bit and station 1 gives "start
// device=A RTU COM3 9600/8/N/1 station=1".
std::string DeviceStartLine(const HmiDevice& device) {
    std::string line = "start device=" + device.name + " ";
    if (device.transport == kHmiTransportModbusRtu) {
        line += "RTU " + device.serial_port + " " + std::to_string(device.baud) + "/" +
                std::to_string(device.data_bits) + "/" + ParityLetter(device.parity) + "/" +
                std::to_string(device.stop_bits) + " station=" + std::to_string(device.station);
    } else if (device.transport == kHmiTransportModbusTcp) {
        line +=
            "TCP " + device.host + ":" + std::to_string(device.tcp_port) + " station=" + std::to_string(device.station);
    } else {
        line += "native transport=" + std::to_string(device.transport);
    }
    return line;
}

// Sends one command to every flow when a vision project is bound and the link is enabled; a
// refusal is logged with the link's status and never touches field communication.
void SendVisionCommand(const HmiProjectModel& model, const RunVisionLink& vision, int action, const char* refusal) {
    // No bound project or a disabled link is a normal setup, so it returns without a warning.
    if (model.bound_vision_project.empty() || !vision.enabled) return;
    // Calling an empty std::function throws, so the sender is tested first; an unset one ends in
    // the warning below, like a refusal.
    const bool sent = vision.send_command && vision.send_command(action, kHmiAllVisionFlows);
    if (sent) return;
    const std::string status = vision.status_text ? vision.status_text() : std::string();
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Vision", refusal + status);
}

}  // namespace

void StartRuntimeAction(HmiProjectModel& model, hmi::RuntimeState& runtime, hmi::RuntimeHost& host, bool& running,
                        bool start_vision, const RunVisionLink& vision) {
    hmi::SetRunning(model, runtime, host, true);
    // Communication stays off without the operator role; the flag must never claim a run then.
    running = runtime.communication_on;
    if (!running) return;
    for (const HmiDevice& device : model.devices) {
        if (device.enabled)
            HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Communication", DeviceStartLine(device));
    }
    if (start_vision) SendVisionCommand(model, vision, kHmiVisionStart, "视觉启动未发送；HMI通信继续运行：");
}

void StopRuntimeAction(HmiProjectModel& model, hmi::RuntimeState& runtime, hmi::RuntimeHost& host, bool& running,
                       bool stop_vision, const RunVisionLink& vision) {
    // Cleared without reading communication_on back, unlike in the start.
    running = false;
    hmi::SetRunning(model, runtime, host, false);
    if (stop_vision) SendVisionCommand(model, vision, kHmiVisionStop, "视觉停止未发送；HMI通信已停止：");
}
