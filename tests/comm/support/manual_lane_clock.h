#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "comm/lane_clock.h"

// A lane clock the test moves on. Time stands while a lane works; `Advance` returns once the
// lane has done everything due at the new time and waits, however long that took for real.
// One lane a clock.
class ManualLaneClock final : public hmi::LaneClock {
public:
    std::int64_t Now() override {
        const std::lock_guard lock(mutex_);
        return now_;
    }
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::int64_t seen,
              std::optional<std::int64_t>) override {
        {
            const std::lock_guard guard(mutex_);
            // Time moved on after the lane read it: it looks again.
            if (seen != now_) return;
            idle_at_ = seen;
            waiting_mutex_ = lock.mutex();
            waiting_on_ = &wake;
            idle_.notify_all();
        }
        wake.wait(lock);
        const std::lock_guard guard(mutex_);
        waiting_mutex_ = nullptr;
        waiting_on_ = nullptr;
    }

    // Moves time on by `ms` (0 after new settings or a write) and returns once the lane waits
    // again; false when it did not within `real_limit`.
    bool Advance(std::int64_t ms, std::chrono::milliseconds real_limit = std::chrono::seconds(20)) {
        std::mutex* lane_mutex = nullptr;
        std::condition_variable* lane_wake = nullptr;
        {
            const std::lock_guard lock(mutex_);
            now_ += ms * 1'000'000;
            // Whatever woke the lane (this, a write, new settings), it settles anew.
            idle_at_ = -1;
            lane_mutex = waiting_mutex_;
            lane_wake = waiting_on_;
        }
        // Taken, so that the lane is inside its wait when woken, never on its way into it.
        if (lane_mutex != nullptr) {
            const std::lock_guard lane_lock(*lane_mutex);
            lane_wake->notify_all();
        }
        return Settle(real_limit);
    }

    // Moves time on by `ms` without waking the lane or waiting for it: for a lane held within a
    // transaction, which reads the new time once it goes on.
    void MoveOn(std::int64_t ms) {
        const std::lock_guard lock(mutex_);
        now_ += ms * 1'000'000;
        idle_at_ = -1;
    }

    // Waits until the lane has nothing due at the current time.
    bool Settle(std::chrono::milliseconds real_limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, real_limit, [&] { return idle_at_ == now_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    // Not zero: a lane stamps nothing at zero.
    std::int64_t now_ = 1'000'000'000'000;
    std::int64_t idle_at_ = -1;
    std::mutex* waiting_mutex_ = nullptr;
    std::condition_variable* waiting_on_ = nullptr;
};
