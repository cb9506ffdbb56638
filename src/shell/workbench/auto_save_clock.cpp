/*
 * Decides when an automatic save is due from the edit generation and time passed in; Start sets
 * the baseline for SaveDue.
 */
#include "shell/workbench/auto_save_clock.h"

void AutoSaveClock::Start(std::uint64_t edit_generation, Clock::time_point now) {
    seen_generation_ = edit_generation;
    last_edit_ = now;
}

bool AutoSaveClock::SaveDue(std::uint64_t edit_generation, Clock::time_point now, const Conditions& conditions) {
    // Edits are noted before the conditions are checked, so idle time also passes while saving is
    // blocked, and a save can be due as soon as the conditions hold.
    if (edit_generation != seen_generation_) {
        seen_generation_ = edit_generation;
        last_edit_ = now;
    }
    if (!conditions.editor_mode || !conditions.auto_save || !conditions.changed || !conditions.has_path ||
        conditions.project_let_go)
        return false;
    if (now - last_edit_ < std::chrono::minutes(conditions.idle_minutes)) return false;
    last_edit_ = now;
    return true;
}
