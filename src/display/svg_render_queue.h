#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display/svg/bounded_svg_renderer.h"

// SVG pictures rendered one after another on a thread of their own, so a drawing never holds the
// frame that asked for it: the frame submits and later takes what has finished.
class SvgRenderQueue {
public:
    struct Finished {
        std::string key;
        std::uint64_t generation = 0;
        hmi_svg::RgbaImage image;
        std::exception_ptr failure;  // set when the render threw
    };

    explicit SvgRenderQueue(hmi_svg::SvgRendering rendering);
    // Cancels the render running now and drops the waiting ones.
    ~SvgRenderQueue();
    SvgRenderQueue(const SvgRenderQueue&) = delete;
    SvgRenderQueue& operator=(const SvgRenderQueue&) = delete;

    void Submit(std::string key, std::uint64_t generation, std::string svg, std::uint64_t max_bytes);
    // The renders finished since the last call; never waits for one.
    std::vector<Finished> TakeFinished();
    // Drops the renders not started yet.
    void DropWaiting();

private:
    struct Job {
        std::string key;
        std::uint64_t generation = 0;
        std::string svg;
        std::uint64_t max_bytes = 0;
    };

    void Serve();

    hmi_svg::SvgRendering rendering_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> waiting_;
    std::vector<Finished> finished_;
    bool stopping_ = false;
    std::thread thread_;
};
