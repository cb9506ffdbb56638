#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/svg/svg_renderer.h"

// Pictures turned into pixels one after another on a thread of their own, so a slow file never
// holds the frame that asked for it: the frame submits and later takes what has finished.
// The work must hold what it uses itself (captured by value): work that never ends (a file on a
// hung network share) is left behind by the destructor with the state it needs.
class PictureWorkQueue {
public:
    // The pixels of one picture; throws to fail it.
    using Work = std::function<hmi_svg::RgbaImage()>;

    struct Finished {
        std::string key;
        hmi_svg::RgbaImage image;
        std::exception_ptr failure;  // set when the work threw
    };

    // cancel ends the work running now from another thread; without it the destructor waits for
    // that work to finish, kEndWait at most.
    explicit PictureWorkQueue(std::function<void()> cancel = {});
    // Drops the waiting work and ends the running one; work still running after kEndWait is left
    // to end by itself, and its result is never taken.
    ~PictureWorkQueue();
    static constexpr std::chrono::milliseconds kEndWait{2000};
    PictureWorkQueue(const PictureWorkQueue&) = delete;
    PictureWorkQueue& operator=(const PictureWorkQueue&) = delete;

    void Submit(std::string key, Work work);
    // The work finished since the last call; never waits for any.
    std::vector<Finished> TakeFinished();
    // Drops the work not started yet and what has finished, and throws away the result of the
    // work running now when it ends: nothing submitted before the call is ever taken after it.
    void Forget();
    // Frees pixels on the queue's thread: giving back the memory of a large picture takes longer
    // than a frame may.
    void Discard(std::vector<std::uint8_t> pixels);

private:
    struct Job {
        std::string key;
        Work work;
        std::uint64_t round = 0;
    };
    // Shared with the thread, which may outlive the queue.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable ended_changed;
        std::deque<Job> waiting;
        std::vector<Finished> finished;
        std::vector<std::vector<std::uint8_t>> discarded;
        // Counts Forget calls: work of an earlier round has no taker any more.
        std::uint64_t round = 0;
        bool stopping = false;
        bool ended = false;
    };

    static void Serve(const std::shared_ptr<State>& state);

    std::function<void()> cancel_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};
