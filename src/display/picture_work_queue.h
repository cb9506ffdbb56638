#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "display/decode_memory.h"
#include "display/svg/svg_renderer.h"

// Pictures turned into pixels on threads of their own, so a slow file never holds the frame that
// asked for it: the frame submits and later takes what has finished.
// Work runs one piece after another. A piece that runs longer than kSlowWork (a file on a hung
// network share may never answer) no longer holds the rest: the next piece starts beside it on
// another thread, up to kMostAtOnce pieces at once. Pieces of one place (a folder) never run
// beside each other: the files beside a hung one would hang too, and the same file asked for again
// after a Forget waits for its first read instead of taking another thread.
// The work must hold what it uses itself (captured by value): work that never ends is left behind
// by the destructor with the state it needs.
class PictureWorkQueue {
public:
    // The pixels of one picture, and the decode memory they hold until their taker has them.
    struct Made {
        Made(hmi_svg::RgbaImage image = {}, DecodeMemory::Hold held = {})
            : image(std::move(image)), held(std::move(held)) {}
        hmi_svg::RgbaImage image;
        DecodeMemory::Hold held;
    };
    // Makes one picture; throws to fail it.
    using Work = std::function<Made()>;

    struct Finished {
        std::string key;
        hmi_svg::RgbaImage image;
        DecodeMemory::Hold held;
        std::exception_ptr failure;  // set when the work threw
    };

    static constexpr std::chrono::milliseconds kSlowWork{1000};
    static constexpr int kMostAtOnce = 8;

    // cancel ends the work running now from another thread; without it the destructor waits for
    // that work to finish, kEndWait at most.
    explicit PictureWorkQueue(std::function<void()> cancel = {});
    // Drops the waiting work and ends the running one; work still running after kEndWait is left
    // to end by itself, and its result is never taken.
    ~PictureWorkQueue();
    static constexpr std::chrono::milliseconds kEndWait{2000};
    PictureWorkQueue(const PictureWorkQueue&) = delete;
    PictureWorkQueue& operator=(const PictureWorkQueue&) = delete;

    void Submit(std::string key, std::string place, Work work);
    // The work finished since the last call; never waits for any.
    std::vector<Finished> TakeFinished();
    // Drops the work not started yet and what has finished, and throws away the result of the
    // work running now when it ends: nothing submitted before the call is ever taken after it.
    void Forget();
    // Frees pixels on the queue's thread, then the memory they held: giving back the memory of a
    // large picture takes longer than a frame may.
    void Discard(std::vector<std::uint8_t> pixels, DecodeMemory::Hold held = {});

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        std::string key;
        std::string place;
        Work work;
        std::uint64_t round = 0;
    };
    // The hold is given back after the pixels are freed.
    struct Discarded {
        DecodeMemory::Hold held;
        std::vector<std::uint8_t> pixels;
    };
    struct Running {
        std::string place;
        Clock::time_point since;
    };
    // Shared with the threads, which may outlive the queue.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable ended_changed;
        std::deque<Job> waiting;
        std::vector<Finished> finished;
        std::vector<Discarded> discarded;
        std::list<Running> running;
        // Threads alive, and those of them waiting for work.
        int threads = 0;
        int idle = 0;
        // Counts Forget calls: work of an earlier round has no taker any more.
        std::uint64_t round = 0;
        bool stopping = false;
    };

    static void Serve(const std::shared_ptr<State>& state);
    // Starts a thread (under the lock); false when it could not be started.
    static bool StartThread(const std::shared_ptr<State>& state);
    // The first waiting job that may start now, or the end of the waiting work (under the lock).
    static std::deque<Job>::iterator Startable(State& state, Clock::time_point now);

    std::function<void()> cancel_;
    std::shared_ptr<State> state_;
};
