#pragma once

// The engine against real pymodbus servers: devices and tags for them and the server's
// request log.

#include <chrono>
#include <string>
#include <vector>

#include "comm/engine/engine_test_support.h"
#include "modbus/peer_process.h"
#include "model/records/device_records.h"
#include "model/records/tag_record.h"

inline HmiDevice TcpDevice(int id, int port) {
    HmiDevice device;
    device.id = id;
    device.transport = 0;
    device.host = "127.0.0.1";
    device.tcp_port = port;
    device.timeout_ms = 1000;
    device.poll_ms = 50;
    return device;
}

inline HmiTag PeerTag(int id, int device_id, const std::string& address, int value_type, bool writable = true) {
    HmiTag tag;
    tag.id = id;
    tag.source = 3;
    tag.device_id = device_id;
    tag.address = address;
    tag.value_type = value_type;
    tag.writable = writable;
    return tag;
}

// The server's request lines ("REQ <unit> <function> <address> ...") as they come.
class RequestLog {
public:
    explicit RequestLog(PeerProcess& process) : process_(process) {}

    // Reads until a line equal to `line` has arrived (true) or the time is up.
    bool WaitFor(const std::string& line, int timeout_ms = 5000) {
        if (Has(line)) return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) return false;
            const std::string next = process_.readLine(static_cast<int>(left));
            if (next.empty()) return false;
            if (next.rfind("REQ ", 0) != 0) continue;
            lines_.push_back(next);
            if (next == line) return true;
        }
    }
    // Everything printed within the next `ms` milliseconds is added.
    void Collect(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) return;
            const std::string next = process_.readLine(static_cast<int>(left));
            if (next.rfind("REQ ", 0) == 0) lines_.push_back(next);
        }
    }
    bool Has(const std::string& line) const {
        for (const std::string& seen : lines_) {
            if (seen == line) return true;
        }
        return false;
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    PeerProcess& process_;
    std::vector<std::string> lines_;
};

inline const hmi::TagReading* LastReading(const hmi::IoResults& results, int tag_id) {
    const hmi::TagReading* last = nullptr;
    for (const auto& reading : results.readings) {
        if (reading.tag_id == tag_id) last = &reading;
    }
    return last;
}

// Every listed tag has a reading, and the newest of each has failed or not as asked.
inline bool AllNewest(const hmi::IoResults& results, const std::vector<int>& tag_ids, bool failed = false) {
    for (int id : tag_ids) {
        const hmi::TagReading* last = LastReading(results, id);
        if (last == nullptr || last->error.empty() == failed) return false;
    }
    return true;
}
