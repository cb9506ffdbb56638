#include <string>
#include <unordered_map>

#include "model/project/project_model.h"

namespace {

// The reference the file holds in place of `reference`, or null when it holds the same one.
const std::string* StoredInPlaceOf(const std::unordered_map<std::string, std::string>& stored,
                                   const std::string& reference) {
    const auto found = stored.find(reference);
    return found == stored.end() || found->second == reference ? nullptr : &found->second;
}

}  // namespace

void HmiProjectModel::AdoptSavedFile(const std::filesystem::path& file,
                                     const std::unordered_map<std::string, std::string>& stored) {
    const bool reopen = edit_pending;
    CommitEdit();
    const std::size_t widgets_changed =
        widgets.UpdateIf([&](const HmiWidget& widget) { return StoredInPlaceOf(stored, widget.image_path) != nullptr; },
                         [&](HmiWidget& widget) { widget.image_path = *StoredInPlaceOf(stored, widget.image_path); });
    const std::size_t pages_changed =
        pages.UpdateIf([&](const HmiPage& page) { return StoredInPlaceOf(stored, page.background_image) != nullptr; },
                       [&](HmiPage& page) { page.background_image = *StoredInPlaceOf(stored, page.background_image); });
    CollectionMask changed = 0;
    if (widgets_changed > 0) changed |= MaskOf(RecordCollection::Widgets);
    if (pages_changed > 0) changed |= MaskOf(RecordCollection::Pages);
    MarkChanged(changed);
    SetProjectFile(file);
    // The next transaction starts from the adopted references, so they are no step of their own.
    ShareLive();
    if (reopen) BeginEdit();
}
