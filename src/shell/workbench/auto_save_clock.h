#pragma once

#include <chrono>
#include <cstdint>

// When the editor saves by itself: a project that was saved once and has changed is saved after
// the configured idle minutes since the last edit. A save attempt restarts the idle time, so a
// failing save is retried after the same time again, never in every frame.
class AutoSaveClock {
public:
    using Clock = std::chrono::steady_clock;

    struct Conditions {
        bool editor_mode = false;
        bool auto_save = false;
        bool changed = false;
        bool has_path = false;
        // The unsaved-changes guard has let the project go for an open or a new project still to
        // come: the user's answer decided what becomes of its changes.
        bool project_let_go = false;
        int idle_minutes = 10;
    };

    // Taken just before the first frame.
    void Start(std::uint64_t edit_generation, Clock::time_point now);

    // Once per frame: a new edit generation restarts the idle time. True when a save is due now;
    // the idle time then restarts whatever the save does.
    bool SaveDue(std::uint64_t edit_generation, Clock::time_point now, const Conditions& conditions);

private:
    std::uint64_t seen_generation_ = 0;
    Clock::time_point last_edit_{};
};
