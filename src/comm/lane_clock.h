#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace hmi {

// The steady time a lane reads and waits on, in nanoseconds. Lanes run on the steady clock; a
// test drives one of its own, so that pauses of seconds pass without waiting for them.
class LaneClock {
public:
    virtual ~LaneClock() = default;
    virtual std::int64_t Now() = 0;
    // Waits under `lock` until `wake` is notified or `deadline`, if any, has come on this clock;
    // `seen` is the time the lane last read. May return early: the lane looks again.
    virtual void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t seen,
                      std::optional<std::int64_t> deadline) = 0;
};

// The process's steady clock.
std::shared_ptr<LaneClock> SteadyLaneClock();

}  // namespace hmi
