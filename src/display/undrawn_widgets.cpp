/*
 * Keeps a map of keys that must be confirmed every frame. Watch, Forget and Mark act on single
 * keys during the frame; TakeUnmarked closes it by removing the unconfirmed entries and clearing
 * the marks of the rest for the next round.
 */
#include "display/undrawn_widgets.h"

namespace hmi {

// Watching a key again replaces its ids and marks it anew.
void UndrawnWidgets::Watch(std::uint64_t key, int widget_id, int tag_id) {
    watched_[key] = Entry{widget_id, tag_id, true};
}

std::optional<UndrawnWidgets::Watched> UndrawnWidgets::Forget(std::uint64_t key) {
    const auto it = watched_.find(key);
    if (it == watched_.end()) return std::nullopt;
    const Watched watched{key, it->second.widget_id, it->second.tag_id};
    watched_.erase(it);
    return watched;
}

void UndrawnWidgets::Mark(std::uint64_t key) {
    if (const auto it = watched_.find(key); it != watched_.end()) it->second.marked = true;
}

std::vector<UndrawnWidgets::Watched> UndrawnWidgets::TakeUnmarked() {
    std::vector<Watched> unmarked;
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (!it->second.marked) {
            unmarked.push_back(Watched{it->first, it->second.widget_id, it->second.tag_id});
            // erase returns the following element, so the loop advances without touching the
            // removed one.
            it = watched_.erase(it);
        } else {
            it->second.marked = false;
            ++it;
        }
    }
    return unmarked;
}

std::vector<UndrawnWidgets::Watched> UndrawnWidgets::TakeAll() {
    std::vector<Watched> all;
    for (const auto& [key, entry] : watched_) all.push_back(Watched{key, entry.widget_id, entry.tag_id});
    watched_.clear();
    return all;
}

}  // namespace hmi
