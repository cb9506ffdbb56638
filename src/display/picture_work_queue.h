#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/svg/svg_renderer.h"

// Pictures turned into pixels one after another on a thread of their own, so a slow file never
// holds the frame that asked for it: the frame submits and later takes what has finished.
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
    // that work to finish.
    explicit PictureWorkQueue(std::function<void()> cancel = {});
    // Drops the waiting work and ends the running one.
    ~PictureWorkQueue();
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

    void Serve();

    std::function<void()> cancel_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> waiting_;
    std::vector<Finished> finished_;
    std::vector<std::vector<std::uint8_t>> discarded_;
    // Counts Forget calls: work of an earlier round has no taker any more.
    std::uint64_t round_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};
