#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

#include "display/svg/bounded_svg_renderer.h"

// SVG rendering that holds every drawing until the test lets it go, as a slow drawing would hold
// the renderer; then it renders in this process, or fails as the bounded renderer says a killed
// render failed. Cancelling lets go too.
class HeldSvgRendering {
public:
    hmi_svg::SvgRendering Rendering() {
        return {[this](const std::string& svg, std::uint64_t) {
                    std::unique_lock<std::mutex> lock(mutex_);
                    ++started_;
                    changed_.notify_all();
                    changed_.wait(lock, [this] { return released_; });
                    if (fail_) throw std::runtime_error("SVG渲染失败");
                    return hmi_svg::RenderRgba(svg);
                },
                [this] { Release(false); }};
    }

    void Release(bool fail) {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        fail_ = fail;
        changed_.notify_all();
    }

    // Waits until `count` renders have started.
    void WaitForStarted(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return started_ >= count; });
    }

    int started() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    bool released_ = false;
    bool fail_ = false;
};
