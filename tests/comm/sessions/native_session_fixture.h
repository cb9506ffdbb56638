#pragma once

#include <memory>
#include <string>

#include "comm/device_session.h"
#include "model/records/all_records.h"

// A device of a native PLC transport on 127.0.0.1 and a tag on it, as the engine hands them to
// the session factory.
inline HmiDevice LoopbackDevice(int transport, int port, int timeout_ms = 1000) {
    HmiDevice device;
    device.transport = transport;
    device.host = "127.0.0.1";
    device.tcp_port = port;
    device.timeout_ms = timeout_ms;
    device.s7_rack = 0;
    device.s7_slot = 2;
    return device;
}

inline HmiTag DeviceTag(const std::string& address, int value_type, double scale = 1.0, double offset = 0.0) {
    HmiTag tag;
    tag.address = address;
    tag.value_type = value_type;
    tag.writable = true;
    tag.scale = scale;
    tag.offset = offset;
    return tag;
}
