#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/picture_work_queue.h"
#include "support/temp_folder.h"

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
    queue.Submit("running.png", "", held.Work(1));
    queue.Submit("waiting.png", "", [&waiting_runs] {
        ++waiting_runs;
        return hmi_svg::RgbaImage{2, 1, {}};
    });
    held.WaitUntilStarted();
    queue.Forget();
    queue.Submit("next.png", "", [] { return hmi_svg::RgbaImage{3, 1, {}}; });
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
        queue.Submit("hung.png", "", [held, work = held->Work(1)] { return work(); });
        held->WaitUntilStarted();
    }
    held->Release();
}

// A named pipe nobody writes, as a file on a hung network share: opening it for reading waits for
// a writer. The test becomes one, at its end whatever ends it (after the queue, which leaves a read
// still waiting behind), so that every read ends with it.
class HungShare {
public:
    HungShare() : pipe_(folder_.path() / "hung.png") { EXPECT_EQ(::mkfifo(pipe_.c_str(), 0600), 0); }
    ~HungShare() {
        Answer();
        if (writer_ >= 0) ::close(writer_);
    }
    HungShare(const HungShare&) = delete;
    HungShare& operator=(const HungShare&) = delete;

    // Work that reads the pipe, counting its reads.
    PictureWorkQueue::Work Read(int width) {
        return [pipe = pipe_, reads = reads_, width] {
            ++*reads;
            const int descriptor = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
            if (descriptor >= 0) ::close(descriptor);
            return hmi_svg::RgbaImage{width, 1, {}};
        };
    }
    int reads() const { return *reads_; }
    // The share answers: the pipe has a writer from now on.
    void Answer() {
        if (writer_ < 0) writer_ = ::open(pipe_.c_str(), O_RDWR | O_CLOEXEC);
    }

private:
    TempFolder folder_{"hung-share"};
    std::filesystem::path pipe_;
    std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
    int writer_ = -1;
};

PictureWorkQueue::Work Quick(int width) {
    return [width] { return hmi_svg::RgbaImage{width, 1, {}}; };
}

// The keys of the work finished until `wanted` has, half a minute at most.
std::vector<std::string> TakeUntil(PictureWorkQueue& queue, const std::string& wanted) {
    std::vector<std::string> keys;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::find(keys.begin(), keys.end(), wanted) == keys.end() && std::chrono::steady_clock::now() < end) {
        for (const PictureWorkQueue::Finished& done : queue.TakeFinished()) keys.push_back(done.key);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return keys;
}

bool Has(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A read that never returns holds only the pictures of its own folder: the others go on beside
// it, also after a Forget, when the same file asked for again waits for its first read instead of
// taking another thread. Once the share answers, its folder's pictures follow.
TEST(PictureWorkQueue, AReadThatNeverReturnsHoldsOnlyItsOwnFolder) {
    HungShare share;
    PictureWorkQueue queue;
    queue.Submit("share/hung.png", "share", share.Read(1));
    queue.Submit("share/beside.png", "share", Quick(2));
    queue.Submit("local/a.png", "local", Quick(3));
    queue.Submit("local/b.png", "local", Quick(4));
    const std::vector<std::string> before = TakeUntil(queue, "local/b.png");
    EXPECT_TRUE(Has(before, "local/a.png"));
    EXPECT_TRUE(Has(before, "local/b.png"));
    EXPECT_FALSE(Has(before, "share/beside.png")) << "its folder waits for the hung read";

    queue.Forget();
    queue.Submit("share/hung.png", "share", share.Read(5));
    queue.Submit("local/c.png", "local", Quick(6));
    EXPECT_TRUE(Has(TakeUntil(queue, "local/c.png"), "local/c.png"));
    EXPECT_EQ(share.reads(), 1) << "the file asked for again waits for its first read";

    share.Answer();
    std::vector<std::string> after = TakeUntil(queue, "share/hung.png");
    EXPECT_TRUE(Has(after, "share/hung.png"));
    EXPECT_FALSE(Has(after, "share/beside.png")) << "forgotten";
    EXPECT_EQ(share.reads(), 2);
}

}  // namespace
