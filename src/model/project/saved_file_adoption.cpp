#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/project/project_model.h"

namespace {

// The reference the file holds in place of `reference`, or null when it holds the same one.
const std::string* StoredInPlaceOf(const std::unordered_map<std::string, std::string>& stored,
                                   const std::string& reference) {
    const auto found = stored.find(reference);
    return found == stored.end() || found->second == reference ? nullptr : &found->second;
}

// The reference an undo or redo step holds after the save: the stored one for a reference the
// file now holds otherwise, and, when the project moved to another folder, the picture the old
// folder's relative reference named, by its absolute path (the next save copies it beside the
// new file). Null when it stays as it is.
class StepReferences {
public:
    StepReferences(const std::unordered_map<std::string, std::string>& stored, std::filesystem::path old_folder,
                   const std::filesystem::path& new_folder)
        : stored_(stored), old_folder_(old_folder != new_folder ? std::move(old_folder) : std::filesystem::path()) {}

    bool Changes(const std::string& reference) const { return !InPlaceOf(reference).empty(); }
    std::string InPlaceOf(const std::string& reference) const {
        if (const std::string* stored = StoredInPlaceOf(stored_, reference)) return *stored;
        if (reference.empty() || old_folder_.empty() || stored_.count(reference) > 0) return {};
        const std::filesystem::path path(reference);
        if (path.is_absolute()) return {};
        return (old_folder_ / path).lexically_normal().generic_string();
    }

private:
    const std::unordered_map<std::string, std::string>& stored_;
    std::filesystem::path old_folder_;
};

void ChangeStepReferences(std::vector<SharedSnapshot>& steps, const StepReferences& references,
                          SharedRecords<HmiWidget>::BlockChanges& widget_blocks,
                          SharedRecords<HmiPage>::BlockChanges& page_blocks) {
    for (SharedSnapshot& step : steps) {
        step.widgets.ChangeIf(
            widget_blocks, [&](const HmiWidget& widget) { return references.Changes(widget.image_path); },
            [&](HmiWidget& widget) { widget.image_path = references.InPlaceOf(widget.image_path); });
        step.pages.ChangeIf(
            page_blocks, [&](const HmiPage& page) { return references.Changes(page.background_image); },
            [&](HmiPage& page) { page.background_image = references.InPlaceOf(page.background_image); });
    }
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
    // The steps are changed as the live records were, so undoing past the save brings back
    // pictures that still resolve.
    const StepReferences references(stored, ProjectFolder(), file.parent_path());
    SharedRecords<HmiWidget>::BlockChanges widget_blocks;
    SharedRecords<HmiPage>::BlockChanges page_blocks;
    ChangeStepReferences(undo_stack, references, widget_blocks, page_blocks);
    ChangeStepReferences(redo_stack, references, widget_blocks, page_blocks);
    SetProjectFile(file);
    // The next transaction starts from the adopted references, so they are no step of their own.
    ShareLive();
    if (reopen) BeginEdit();
}
