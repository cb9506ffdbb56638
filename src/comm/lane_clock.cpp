/*
 * Implements the lane's clock on the process's steady time, turning an absolute deadline into a
 * relative condition-variable wait.
 */
#include "comm/lane_clock.h"

#include <chrono>

#include "comm/steady_time.h"

namespace hmi {
namespace {

class SteadyClock final : public LaneClock {
public:
    std::int64_t Now() override { return SteadyNowNs(); }
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t seen,
              std::optional<std::int64_t> deadline) override {
        if (deadline) {
            // With `seen` at 500 and a deadline of 400 the span is -100 ns, so the wait returns at
            // once.
            wake.wait_for(lock, std::chrono::nanoseconds(*deadline - seen));
        } else {
            wake.wait(lock);
        }
    }
};

}  // namespace

std::shared_ptr<LaneClock> SteadyLaneClock() {
    static const std::shared_ptr<LaneClock> clock = std::make_shared<SteadyClock>();
    return clock;
}

}  // namespace hmi
