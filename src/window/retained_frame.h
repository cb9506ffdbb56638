#pragma once

#include <cstdint>
#include <vector>

#include "platform/back_buffer_regions.h"
#include "window/frame_damage.h"

// Keeps the window's picture from one frame to the next, so that a frame may draw only what
// changed: in the window's back buffer where the driver can show parts of it without a swap
// (after a swap its pixels are undefined), else in a framebuffer of our own that is copied into
// the back buffer and swapped. Needs the window's OpenGL context current.
class RetainedFrame {
public:
    enum class Target {
        kKept,  // holds the last picture shown
        kNew,   // its pixels are undefined: draw everything
    };

    RetainedFrame() = default;
    ~RetainedFrame() { Release(); }
    RetainedFrame(const RetainedFrame&) = delete;
    RetainedFrame& operator=(const RetainedFrame&) = delete;

    // Looks at what the driver of the current context offers.
    void Start();
    // Binds the picture of width x height for drawing.
    Target Bind(int width, int height);
    // Shows the given rectangles of the picture (all of it when `all`). False when the caller
    // must swap the window's buffers to show it.
    bool Show(const std::vector<PixelRect>& rects, bool all);
    // The window's back buffer may no longer match the window (a present the display server
    // refused): the next frames are shown whole, as after a size change.
    void Renew() { swaps_due_ = 1; }
    void Release();

private:
    hmi::platform::BackBufferRegions back_buffer_;
    std::uint32_t framebuffer_ = 0;
    std::uint32_t colour_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool own_framebuffer_refused_ = false;
    // The driver sizes the window's back buffer to the window only when the buffers are
    // swapped: a region shown without a swap after a size change may lie outside the old
    // buffer, which the display server refuses. So a new size is first shown by a swap, and
    // the frame after it, drawn into the renewed buffer, is drawn whole.
    int swaps_due_ = 0;
    bool swapped_ = false;
};
