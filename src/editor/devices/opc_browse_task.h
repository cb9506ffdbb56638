#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "comm/opc_session.h"
#include "model/records/device_records.h"

// One OPC UA node browse in the background on copies of the device and the start node. The GUI
// thread polls it and never waits: a browse that is cancelled or dropped goes on ending by
// itself on its own thread, and its result is thrown away.
class OpcBrowseTask {
public:
    OpcBrowseTask() = default;
    ~OpcBrowseTask();
    OpcBrowseTask(const OpcBrowseTask&) = delete;
    OpcBrowseTask& operator=(const OpcBrowseTask&) = delete;

    // Starts a browse; one still pending is cancelled first.
    void Start(HmiDevice device, std::string start);
    bool pending() const { return shared_ != nullptr; }
    // The result once the browse has ended, handed out once; nothing while it runs.
    std::optional<hmi::OpcBrowseResult> TakeResult();
    void Cancel();

    // Waits at most `limit` for every browse still running, cancelled ones included, to end:
    // the last step of the program, so that none outlives what it uses.
    static bool WaitForAll(std::chrono::milliseconds limit);

private:
    struct Shared {
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        bool done = false;
        hmi::OpcBrowseResult result;
    };
    std::shared_ptr<Shared> shared_;
};
