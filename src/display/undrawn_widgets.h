#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace hmi {

// Widgets that owe something unless each frame confirms them: a held momentary button its
// release, an open value entry its closing. The page marks a watched key each frame that
// confirms it; the end of the frame hands back, and forgets, every watched key it did not mark.
// A key names the place a widget was acted on (a held press: the library's item, so the same
// widget on the page and in a popup are two places); the widget id and tag travel with it.
class UndrawnWidgets {
public:
    struct Watched {
        std::uint64_t key = 0;
        int widget_id = 0;
        int tag_id = 0;
    };

    // A key starts watched and marked in the frame that confirms it.
    void Watch(std::uint64_t key, int widget_id, int tag_id);
    // Stops watching; nothing when the key was not watched (already handed back).
    std::optional<Watched> Forget(std::uint64_t key);
    void Mark(std::uint64_t key);
    // The keys not marked since the last call, forgotten; the marks of the others are cleared.
    std::vector<Watched> TakeUnmarked();
    std::vector<Watched> TakeAll();
    bool Empty() const { return watched_.empty(); }

private:
    struct Entry {
        int widget_id = 0;
        int tag_id = 0;
        bool marked = true;
    };
    std::map<std::uint64_t, Entry> watched_;
};

}  // namespace hmi
