#pragma once

#include <chrono>

// When a frame loop (the workbench's or a modal box's) builds its next GUI frame and when it
// runs the production runtime's tick between frames. The tick keeps its own rate, whether or
// not a frame is built, because communication, alarms and trend sampling depend on it. Frames
// follow at the full rate while the user works (input within the last second) and as soon as
// something asks for one (a window event, a changed value); otherwise a few frames a second
// look whether anything shown changed. A built frame is only drawn on the screen when its
// picture differs from the one shown (GraphicsDevice::Present), so a quiet window draws nothing.
class FramePacing {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kActiveSpan{1000};
    static constexpr std::chrono::microseconds kFramePeriod{16667};
    static constexpr std::chrono::milliseconds kIdleCheck{250};
    static constexpr std::chrono::milliseconds kTickPeriod{20};

    // Something shown may have changed: the next frame is built as soon as the frame period allows.
    void RequestFrame() { frame_requested_ = true; }
    // A key or button went down or up: the GUI holds keys as states, so a frame must see this
    // one before the next events are taken, or a short press is lost.
    void RequestFrameNow() { frame_now_ = true; }
    // The user was at work (the loop goes on at the full rate for a while).
    void NoteInput(Clock::time_point now) { last_input_ = now; }
    // Every frame at the full rate, whatever changed (a diagnostic switch).
    void set_full_rate(bool full_rate) { full_rate_ = full_rate; }

    // After each built frame, whether it saw input.
    void FrameBuilt(bool had_input, Clock::time_point now);
    void Ticked(Clock::time_point now) { last_tick_ = now; }
    // The tick has work due at `when` (a trend sample, timed from the one before it): the loop
    // wakes for it then instead of at the next period, so each cycle is not late by up to a
    // period. Holds until another time is given.
    void TickNeededAt(Clock::time_point when) { tick_needed_at_ = when; }

    bool FrameDue(Clock::time_point now) const { return frame_now_ || now >= NextFrame(); }
    bool TickDue(Clock::time_point now) const {
        return now >= last_tick_ + kTickPeriod || (now >= tick_needed_at_ && last_tick_ < tick_needed_at_);
    }
    // The longest wait for window events before the next frame or tick is due (zero: go on).
    std::chrono::microseconds NextWait(Clock::time_point now) const;

private:
    Clock::time_point NextFrame() const;

    Clock::time_point last_frame_{};
    Clock::time_point last_input_{};
    Clock::time_point last_tick_{};
    Clock::time_point tick_needed_at_ = Clock::time_point::max();
    bool frame_requested_ = true;
    bool frame_now_ = false;
    bool full_rate_ = false;
};

// Whether the GUI's input state of this frame shows the user at work: the mouse moved or
// scrolled, a button or key is held, or characters were typed.
bool FrameHadInput();
