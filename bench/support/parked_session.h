#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "comm/device_session.h"

// A device that holds every read until the benchmark lets go, so that the lane threads sleep
// in device I/O and only the GUI thread's work is measured.
class ParkedSession : public hmi::IDeviceSession {
public:
    static void Hold(bool hold) {
        std::lock_guard lock(mutex_);
        let_go_ = !hold;
        released_.notify_all();
    }
    hmi::IoReply Read(const HmiTag&) override {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [] { return let_go_; });
        return {};
    }
    hmi::IoReply WriteValue(const HmiTag&, double value) override { return {value, {}, {}}; }
    hmi::IoReply WriteText(const HmiTag&, const std::string&) override { return {}; }

private:
    static inline std::mutex mutex_;
    static inline std::condition_variable released_;
    static inline bool let_go_ = false;
};
