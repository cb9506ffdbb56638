#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "comm/device_session.h"

namespace hmi {

// The newest result of one tag transaction.
struct TagReading {
    std::int32_t device_id = 0;
    std::int32_t tag_id = 0;
    double value = 0.0;
    double elapsed_ms = 0.0;
    std::string error;
    std::int64_t time = 0;
    std::string text;
};

// The outcome of one accepted write; command_id 0 marks a release a lane wrote on its own.
struct WriteCompletion {
    std::int32_t device_id = 0;
    std::int32_t tag_id = 0;
    double value = 0.0;
    double elapsed_ms = 0.0;
    std::string error;
    std::int64_t time = 0;
    std::string text;
    std::uint64_t command_id = 0;
};

using WriteCompletionCallback = std::function<void(const WriteCompletion&)>;

// Owns every live connection to the field devices. Construction starts no lane and opens
// no connection.
class IoEngine {
public:
    IoEngine(DeviceSessionFactory factory, WriteCompletionCallback on_write_completion);
    ~IoEngine();
    IoEngine(const IoEngine&) = delete;
    IoEngine& operator=(const IoEngine&) = delete;

    // Stops every lane and returns when no lane thread runs; the engine stays usable.
    void Stop();

    std::size_t LaneCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace hmi
