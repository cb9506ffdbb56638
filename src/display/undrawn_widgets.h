#pragma once

#include <map>
#include <optional>
#include <vector>

namespace hmi {

// Widgets that owe something once they stop being drawn: a held momentary button its release,
// an open value entry its closing. The page marks a watched widget each frame it draws it; the
// end of the frame hands back, and forgets, every watched widget it did not draw.
class UndrawnWidgets {
public:
    struct Watched {
        int widget_id = 0;
        int tag_id = 0;
    };

    void Watch(int widget_id, int tag_id);
    // Stops watching and gives the widget's tag; nothing when it was not watched (already handed
    // back).
    std::optional<int> Forget(int widget_id);
    void MarkDrawn(int widget_id);
    // The widgets not drawn since the last call, forgotten; the marks of the others are cleared.
    std::vector<Watched> TakeUndrawn();
    std::vector<Watched> TakeAll();
    bool Empty() const { return watched_.empty(); }

private:
    struct Entry {
        int tag_id = 0;
        bool drawn = true;
    };
    std::map<int, Entry> watched_;
};

}  // namespace hmi
