/*
 * PassNow stores a release that comes too early, FrameSampled marks all stored so far as due, and
 * TakeDue hands those on from the front.
 */
#include "window/held_key_releases.h"

#include <algorithm>
#include <cstddef>

#include <GLFW/glfw3.h>

bool HeldKeyReleases::PassNow(const KeyEvent& event) {
    if (event.action == GLFW_PRESS) {
        unseen_presses_.insert(event.key);
        return true;
    }
    // A later release of the same key keeps its place behind the held one.
    const bool earlier_held =
        std::any_of(held_.begin(), held_.end(), [&](const KeyEvent& held) { return held.key == event.key; });
    if (event.action != GLFW_RELEASE || (unseen_presses_.count(event.key) == 0 && !earlier_held)) return true;
    unseen_presses_.erase(event.key);
    held_.push_back(event);
    return false;
}

void HeldKeyReleases::FrameSampled() {
    unseen_presses_.clear();
    // A count rather than a flag: with two releases due, a third one held before TakeDue runs
    // stays behind for the next frame.
    due_ = held_.size();
}

std::vector<HeldKeyReleases::KeyEvent> HeldKeyReleases::TakeDue() {
    std::vector<KeyEvent> due(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(due_));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(due_));
    due_ = 0;
    return due;
}
