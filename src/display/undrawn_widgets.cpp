#include "display/undrawn_widgets.h"

namespace hmi {

// A widget starts watched in the frame that draws it.
void UndrawnWidgets::Watch(int widget_id, int tag_id) { watched_[widget_id] = Entry{tag_id, true}; }

std::optional<int> UndrawnWidgets::Forget(int widget_id) {
    const auto it = watched_.find(widget_id);
    if (it == watched_.end()) return std::nullopt;
    const int tag_id = it->second.tag_id;
    watched_.erase(it);
    return tag_id;
}

void UndrawnWidgets::MarkDrawn(int widget_id) {
    if (const auto it = watched_.find(widget_id); it != watched_.end()) it->second.drawn = true;
}

std::vector<UndrawnWidgets::Watched> UndrawnWidgets::TakeUndrawn() {
    std::vector<Watched> undrawn;
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (!it->second.drawn) {
            undrawn.push_back(Watched{it->first, it->second.tag_id});
            it = watched_.erase(it);
        } else {
            it->second.drawn = false;
            ++it;
        }
    }
    return undrawn;
}

std::vector<UndrawnWidgets::Watched> UndrawnWidgets::TakeAll() {
    std::vector<Watched> all;
    for (const auto& [id, entry] : watched_) all.push_back(Watched{id, entry.tag_id});
    watched_.clear();
    return all;
}

}  // namespace hmi
