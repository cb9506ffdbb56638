#include "window/frame_pacing.h"

#include <algorithm>

#include <imgui.h>

void FramePacing::FrameBuilt(bool had_input, Clock::time_point now) {
    last_frame_ = now;
    if (had_input) last_input_ = now;
    frame_requested_ = false;
    frame_now_ = false;
}

FramePacing::Clock::time_point FramePacing::NextFrame() const {
    const bool active = full_rate_ || frame_requested_ || last_frame_ - last_input_ < kActiveSpan;
    return last_frame_ + (active ? std::chrono::duration_cast<Clock::duration>(kFramePeriod)
                                 : std::chrono::duration_cast<Clock::duration>(kIdleCheck));
}

std::chrono::microseconds FramePacing::NextWait(Clock::time_point now) const {
    Clock::time_point due = std::min(NextFrame(), last_tick_ + kTickPeriod);
    if (last_tick_ < tick_needed_at_) due = std::min(due, tick_needed_at_);
    if (frame_now_ || due <= now) return std::chrono::microseconds(0);
    return std::chrono::ceil<std::chrono::microseconds>(due - now);
}

bool FrameHadInput() {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f || io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f)
        return true;
    for (bool down : io.MouseDown) {
        if (down) return true;
    }
    for (bool down : io.KeysDown) {
        if (down) return true;
    }
    // A text field that merely holds the focus is not input: a chooser left open with its name
    // field focused is as idle as any other window, and each key wakes the loop at once anyway.
    return !io.InputQueueCharacters.empty();
}
