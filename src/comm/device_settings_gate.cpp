/*
 * Checks transport, timing and Modbus station in that order, so a device breaking several rules
 * gets only the first message; transports 0 and 1 alone need a station.
 */
#include "comm/device_settings_gate.h"

#include "model/records/device_records.h"

namespace hmi {

std::string ValidateDeviceSettings(const HmiDevice& device) {
    if (device.transport < 0 || device.transport > 5) return "通信协议无效";
    if (device.timeout_ms < 1 || device.poll_ms < 1) return "超时和轮询周期必须大于0 ms";
    if ((device.transport == 0 || device.transport == 1) && (device.station < 1 || device.station > 247)) {
        return "从站号须为1～247（不向广播地址写入）";
    }
    return {};
}

}  // namespace hmi
