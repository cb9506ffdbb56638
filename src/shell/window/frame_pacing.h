#pragma once

#include <chrono>

// How long a frame loop (the workbench's or a modal box's) may wait for window events before
// it draws the next frame. While the user works (input within the last second), while text is
// being typed or while a production run's shown values change, frames follow at once; an idle
// window, a quiet production page included, draws five frames a second, so it does not keep a
// core busy drawing the same picture.
class FramePacing {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kActiveSpan{1000};
    static constexpr std::chrono::milliseconds kIdleWait{200};

    // After each frame: whether that frame saw input, and whether it must keep its full rate.
    void Record(bool had_input, bool keep_full_rate, Clock::time_point now);

    // The longest wait for events before the next frame (zero: poll and go on).
    std::chrono::milliseconds NextWait(Clock::time_point now) const;

private:
    Clock::time_point last_activity_{};
    bool full_rate_ = true;
};

// Whether the GUI's input state of this frame shows the user at work: the mouse moved or
// scrolled, a button or key is held, or characters were typed.
bool FrameHadInput();
