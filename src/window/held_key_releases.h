#pragma once

#include <set>
#include <vector>

// The GUI library samples which keys are down once a frame, so a key pressed and released
// between two frames is never seen: a quick tap on a busy machine, or while a box opens, would be
// lost. The release of a key whose press no frame has seen yet is held back until one has.
class HeldKeyReleases {
public:
    struct KeyEvent {
        int key, scancode, action, mods;
    };

    // From the key callback: false when the event is held back, to be handed on later.
    bool PassNow(const KeyEvent& event);
    // A frame has sampled the keys: every press so far has been seen.
    void FrameSampled();
    // The held releases whose press a frame has seen, in the order they happened; emptied.
    std::vector<KeyEvent> TakeDue();

private:
    std::set<int> unseen_presses_;
    std::vector<KeyEvent> held_;
    std::size_t due_ = 0;
};
