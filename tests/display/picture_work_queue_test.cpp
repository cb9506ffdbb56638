#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/picture_work_queue.h"

namespace {

// Work that waits until the test lets it go, as a slow decode would.
class HeldWork {
public:
    PictureWorkQueue::Work Work(int width) {
        return [this, width] {
            std::unique_lock<std::mutex> lock(mutex_);
            started_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            return hmi_svg::RgbaImage{width, 1, {}};
        };
    }
    void WaitUntilStarted() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return started_; });
    }
    void Release() {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool released_ = false;
};

std::vector<PictureWorkQueue::Finished> TakeAtLeastOne(PictureWorkQueue& queue) {
    std::vector<PictureWorkQueue::Finished> taken = queue.TakeFinished();
    while (taken.empty()) {
        std::this_thread::yield();
        taken = queue.TakeFinished();
    }
    return taken;
}

// What was submitted before a Forget never comes out after it: the waiting work never runs and
// the running work's result is thrown away, while later work is served as usual.
TEST(PictureWorkQueue, ForgottenWorkNeverReachesTheTaker) {
    HeldWork held;
    int waiting_runs = 0;
    PictureWorkQueue queue{[&held] { held.Release(); }};
    queue.Submit("running.png", held.Work(1));
    queue.Submit("waiting.png", [&waiting_runs] {
        ++waiting_runs;
        return hmi_svg::RgbaImage{2, 1, {}};
    });
    held.WaitUntilStarted();
    queue.Forget();
    queue.Submit("next.png", [] { return hmi_svg::RgbaImage{3, 1, {}}; });
    held.Release();

    const std::vector<PictureWorkQueue::Finished> taken = TakeAtLeastOne(queue);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].key, "next.png");
    EXPECT_EQ(taken[0].image.width, 3);
    EXPECT_EQ(waiting_runs, 0);
}

// Work that never ends, as a read from a hung network share, does not hold the queue's owner: the
// queue is destroyed after a bounded wait and leaves the work behind with what it needs; its
// result, when it comes, goes nowhere.
TEST(PictureWorkQueue, WorkThatNeverEndsIsLeftBehind) {
    const auto held = std::make_shared<HeldWork>();
    {
        PictureWorkQueue queue;
        queue.Submit("hung.png", [held, work = held->Work(1)] { return work(); });
        held->WaitUntilStarted();
    }
    held->Release();
}

}  // namespace
