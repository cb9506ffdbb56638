/*
 * Decides where a frame is drawn and how it reaches the window. Each frame calls Bind before
 * drawing and Show after it. Where parts of the back buffer can be shown directly, swaps_due_ and
 * swapped_ carry the need for a swap, and for a whole redraw, from one call to the next. Otherwise
 * the picture lives in a framebuffer that Show copies to the back buffer, or, if that was refused,
 * is drawn whole each time.
 */
#include "window/retained_frame.h"

#include <algorithm>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

// Rectangles are shown by bands of this height: each a copy of its own is dearer than the
// unchanged pixels a band's bounding box takes along.
constexpr int kShownBand = 4 * FrameDamage::kTile;

}  // namespace

void RetainedFrame::Start() { back_buffer_.Find(); }

RetainedFrame::Target RetainedFrame::Bind(int width, int height) {
    const bool same_size = width == width_ && height == height_;
    if (back_buffer_.available()) {
        if (!same_size) swaps_due_ = 1;
        width_ = width;
        height_ = height;
        // After a resize, frame 1 is kNew and Show asks for a swap; frame 2 is still kNew because
        // swapped_ is set, but is shown without a swap; frame 3 is kKept.
        const bool kept = same_size && swaps_due_ == 0 && !swapped_;
        swapped_ = false;
        return kept ? Target::kKept : Target::kNew;
    }
    if (own_framebuffer_refused_) {
        width_ = width;
        height_ = height;
        return Target::kNew;
    }
    if (framebuffer_ != 0 && same_size) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        return Target::kKept;
    }
    // Release also zeroes the stored size, so the new one is set only at the end.
    Release();
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Every frame is then drawn whole into the window's back buffer.
        Release();
        own_framebuffer_refused_ = true;
    }
    width_ = width;
    height_ = height;
    return Target::kNew;
}

bool RetainedFrame::Show(const std::vector<PixelRect>& rects, bool all) {
    if (back_buffer_.available()) {
        if (swaps_due_ > 0) {
            --swaps_due_;
            swapped_ = true;
            return false;
        }
        if (all) {
            back_buffer_.Show(0, 0, width_, height_);
            return true;
        }
        for (int band = 0; band < height_; band += kShownBand) {
            // Starts inside out, so the first rectangle sets the bounds and a band that none
            // touches stays empty and is skipped.
            PixelRect shown{width_, height_, 0, 0};
            for (const PixelRect& rect : rects) {
                if (rect.y1 <= band || rect.y0 >= band + kShownBand) continue;
                shown = {std::min(shown.x0, rect.x0), std::min(shown.y0, std::max(rect.y0, band)),
                         std::max(shown.x1, rect.x1), std::max(shown.y1, std::min(rect.y1, band + kShownBand))};
            }
            if (shown.x0 < shown.x1 && shown.y0 < shown.y1)
                back_buffer_.Show(shown.x0, height_ - shown.y1, shown.x1 - shown.x0, shown.y1 - shown.y0);
        }
        return true;
    }
    if (framebuffer_ != 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The scissor test also cuts blits, so one left on from drawing would copy only part of
        // the picture.
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    return false;
}

// Clearing the names makes a second call harmless, as when the destructor follows an explicit
// release.
void RetainedFrame::Release() {
    if (framebuffer_ != 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &colour_);
    }
    framebuffer_ = 0;
    colour_ = 0;
    width_ = 0;
    height_ = 0;
}
