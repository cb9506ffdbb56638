#pragma once

// A scripted device behind the engine: it records every operation in order and can hold a
// read open until the test lets it go.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "comm/device_session.h"
#include "model/records/device_records.h"
#include "model/records/tag_record.h"

struct FakeWire {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> ops;  // "R<tag>", "W<tag>=<value>", "T<tag>=<text>"
    int created = 0;
    int destroyed = 0;
    std::string factory_throws;
    // Per tag: a read answer other than the tag id as value.
    std::function<hmi::IoReply(const HmiTag&)> read_answer;
    // Per device: what the session answers before each transaction; none serves every device.
    std::function<hmi::IoReply(const HmiDevice&)> compatible;
    // While set, the link is down: every read and write fails with this text, a write being
    // recorded with "!" after it.
    std::string link_down;
    // While set, the device refuses every write with this text (recorded with "?" after it);
    // the link stays sound.
    std::string refuse_writes;
    int gate_tag = -1;  // a read of this tag waits until the gate opens
    bool gate_open = true;
    bool at_gate = false;
    // A session's destruction waits (at most five seconds) until the test lets it finish.
    bool hold_destruction = false;
    bool in_destruction = false;
    bool destruction_let_go = false;
    bool destruction_timed_out = false;

    void Record(std::string op) {
        std::lock_guard lock(mutex);
        ops.push_back(std::move(op));
        changed.notify_all();
    }

    template <typename Predicate>
    bool WaitUntil(Predicate predicate, int timeout_ms = 5000) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return predicate(); });
    }

    void CloseGate(int tag) {
        std::lock_guard lock(mutex);
        gate_tag = tag;
        gate_open = false;
        at_gate = false;
    }
    void OpenGate() {
        std::lock_guard lock(mutex);
        gate_open = true;
        changed.notify_all();
    }
    std::vector<std::string> Ops() {
        std::lock_guard lock(mutex);
        return ops;
    }
};

class FakeSession : public hmi::IDeviceSession {
public:
    explicit FakeSession(std::shared_ptr<FakeWire> wire) : wire_(std::move(wire)) {}
    ~FakeSession() override {
        std::unique_lock lock(wire_->mutex);
        if (wire_->hold_destruction) {
            wire_->in_destruction = true;
            wire_->changed.notify_all();
            wire_->destruction_timed_out =
                !wire_->changed.wait_for(lock, std::chrono::seconds(5), [&] { return wire_->destruction_let_go; });
            wire_->hold_destruction = false;
        }
        ++wire_->destroyed;
        wire_->changed.notify_all();
    }

    hmi::IoReply CheckCompatible(const HmiDevice& device) override {
        std::lock_guard lock(wire_->mutex);
        return wire_->compatible ? wire_->compatible(device) : hmi::IoReply{};
    }
    hmi::IoReply Read(const HmiTag& tag) override {
        std::unique_lock lock(wire_->mutex);
        if (wire_->gate_tag == tag.id && !wire_->gate_open) {
            wire_->at_gate = true;
            wire_->changed.notify_all();
            wire_->changed.wait(lock, [&] { return wire_->gate_open; });
        }
        if (!wire_->link_down.empty()) return {0.0, wire_->link_down, {}};
        wire_->ops.push_back("R" + std::to_string(tag.id));
        wire_->changed.notify_all();
        if (wire_->read_answer) return wire_->read_answer(tag);
        return {static_cast<double>(tag.id), {}, {}};
    }
    hmi::IoReply WriteValue(const HmiTag& tag, double value) override {
        std::string down;
        std::string refused;
        {
            std::lock_guard lock(wire_->mutex);
            down = wire_->link_down;
            refused = wire_->refuse_writes;
        }
        const char* mark = !down.empty() ? "!" : !refused.empty() ? "?" : "";
        wire_->Record("W" + std::to_string(tag.id) + "=" + Number(value) + mark);
        if (!down.empty()) return {0.0, down, {}};
        if (!refused.empty()) return hmi::Refused(refused);
        return {value, {}, {}};
    }
    hmi::IoReply WriteText(const HmiTag& tag, const std::string& text) override {
        wire_->Record("T" + std::to_string(tag.id) + "=" + text);
        return {0.0, {}, text};
    }

    static std::string Number(double value) {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    }

private:
    std::shared_ptr<FakeWire> wire_;
};

// The engine calls the factory on lane threads only.
inline hmi::DeviceSessionFactory FakeFactory(const std::shared_ptr<FakeWire>& wire) {
    return [wire](const HmiDevice&) -> std::unique_ptr<hmi::IDeviceSession> {
        std::lock_guard lock(wire->mutex);
        ++wire->created;
        wire->changed.notify_all();
        if (!wire->factory_throws.empty()) throw std::runtime_error(wire->factory_throws);
        return std::make_unique<FakeSession>(wire);
    };
}

inline HmiDevice TestDevice(int id, int transport = 0) {
    HmiDevice device;
    device.id = id;
    device.name = "PLC " + std::to_string(id);
    device.transport = transport;
    device.poll_ms = 20;
    return device;
}

inline HmiTag TestTag(int id, int device_id, bool writable = true, int value_type = 1) {
    HmiTag tag;
    tag.id = id;
    tag.name = "T" + std::to_string(id);
    tag.source = 3;
    tag.device_id = device_id;
    tag.address = "40001";
    tag.writable = writable;
    tag.value_type = value_type;
    return tag;
}
