#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/project/model_log.h"
#include "model/project/project_model.h"
#include "model/project/runtime_fields.h"

namespace {

template <typename Records>
int NextIdAbove(int current, const Records& records) {
    for (const auto& record : records) {
        if (record.id <= HmiProjectModel::kMaxId) current = std::max(current, record.id + 1);
    }
    return current;
}

template <typename Record>
std::vector<Record>&& Moved(RecordList<Record>& records) {
    return std::move(records.MutableAll());
}

template <typename Value>
Value&& Moved(Value& value) {
    return std::move(value);
}

}  // namespace

ProjectSnapshot HmiProjectModel::CaptureSnapshot() const {
    ProjectSnapshot snapshot;
    SnapshotMembers(snapshot) = SnapshotMembers(*this);
    return snapshot;
}

ProjectSnapshot HmiProjectModel::TakeSnapshot() {
    ProjectSnapshot snapshot;
    std::apply(
        [&](auto&... to) { std::apply([&](auto&... from) { ((to = Moved(from)), ...); }, SnapshotMembers(*this)); },
        SnapshotMembers(snapshot));
    return snapshot;
}

void HmiProjectModel::ApplySnapshot(ProjectSnapshot snapshot) {
    // Compared before the records move in, so that only what the snapshot changes gets a new revision; a
    // repaired non-finite value lies in a collection that differed already (NaN equals nothing).
    MarkChanged(ChangedCollections(snapshot, *this));
    visual_masters = std::move(snapshot.visual_masters);
    localized_texts = std::move(snapshot.localized_texts);
    runtime_language = std::clamp(snapshot.runtime_language, 0, 1);
    selected_master_id = 0;
    next_visual_master_id = NextIdAbove(next_visual_master_id, visual_masters);

    widgets = std::move(snapshot.widgets);
    pages = std::move(snapshot.pages);
    devices = std::move(snapshot.devices);
    tags = std::move(snapshot.tags);
    alarms = std::move(snapshot.alarms);
    favorite_colors = std::move(snapshot.favorite_colors);
    text_library = std::move(snapshot.text_library);
    restricted_macros = std::move(snapshot.restricted_macros);
    next_restricted_macro_id = NextIdAbove(next_restricted_macro_id, restricted_macros);

    bound_vision_project = std::move(snapshot.bound_vision_project);
    trend = std::move(snapshot.trend);
    plant_link = std::move(snapshot.plant_link);

    recipes = std::move(snapshot.recipes);
    next_recipe_id = NextIdAbove(next_recipe_id, recipes);

    next_widget_id = NextIdAbove(next_widget_id, widgets);
    next_tag_id = NextIdAbove(next_tag_id, tags);

    const bool current_page_exists =
        std::any_of(pages.begin(), pages.end(), [this](const HmiPage& page) { return page.id == current_page_id; });
    if (!current_page_exists && !pages.empty()) current_page_id = pages.front().id;

    // Undo steps are clean already; a snapshot from elsewhere must not bring a NaN that would
    // make every later quiet frame look like a change.
    RepairNonFiniteValues(SharedSnapshot(), false);
    ReloadLocalizedTextEdit();
}

const SharedSnapshot& HmiProjectModel::ShareLive() {
    SharedSnapshot shared;
    ShareSnapshot(*this, shared_live_, shared, SameIncludingRuntimeFields());
    shared_live_ = std::move(shared);
    ForEachRecordList([](auto& list) { list.ClearTouched(); });
    return shared_live_;
}

void HmiProjectModel::BeginEdit() {
    if (edit_pending) return;
    // Only the blocks written to since the last shared copy are compared, and copied when they
    // changed; on a quiet frame nothing is.
    edit_before = ShareLive();
    edit_pending = true;
}

void HmiProjectModel::StartHistory() {
    undo_stack.clear();
    redo_stack.clear();
    edit_pending = false;
    edit_before = SharedSnapshot();
    ShareLive();
}

bool HmiProjectModel::CommitEdit() {
    if (!edit_pending) return false;
    edit_pending = false;
    // The live model is shared against the transaction's copy in one pass that also compares
    // the touched blocks: a run started or stopped meanwhile changed statuses, not the project,
    // so runtime fields do not count. An equal model holds no NaN (a NaN is unequal to itself)
    // and no value the transaction did not start with, so only a changed model needs the scan
    // of its touched blocks for non-finite values. The marks stay: a block taken from the
    // transaction's copy may still differ in its runtime fields, which the next shared copy
    // must hold.
    SharedSnapshot after;
    CollectionMask changed = ShareSnapshot(*this, edit_before, after, SameProjectRecord());
    if (changed == 0) return false;
    const std::size_t repaired = RepairNonFiniteValues(edit_before, true);
    if (repaired > 0) {
        LogModelWarn("HmiEditor", "non_finite_values_restored=" + std::to_string(repaired));
        changed = ShareSnapshot(*this, edit_before, after, SameProjectRecord());
        if (changed == 0) return false;
    }
    MarkChanged(changed);
    ++edit_generation;
    undo_stack.push_back(std::move(edit_before));
    edit_before = SharedSnapshot();
    shared_live_ = std::move(after);
    if (undo_stack.size() > kMaxUndoSteps) undo_stack.erase(undo_stack.begin());
    redo_stack.clear();
    LogModelInfo("HmiEditor", "edit_committed undo=" + std::to_string(undo_stack.size()));
    return true;
}

bool HmiProjectModel::Undo() {
    CommitEdit();
    if (undo_stack.empty()) return false;
    redo_stack.push_back(ShareLive());
    ApplySnapshot(undo_stack.back().Expanded());
    // The step brings back the project, not the statuses it was recorded with.
    CopyAllRuntimeFields(redo_stack.back(), *this);
    shared_live_ = std::move(undo_stack.back());
    undo_stack.pop_back();
    ++edit_generation;
    LogModelInfo("HmiEditor", "undo");
    return true;
}

bool HmiProjectModel::Redo() {
    CommitEdit();
    if (redo_stack.empty()) return false;
    undo_stack.push_back(ShareLive());
    ApplySnapshot(redo_stack.back().Expanded());
    // The step brings back the project, not the statuses it was recorded with.
    CopyAllRuntimeFields(undo_stack.back(), *this);
    shared_live_ = std::move(redo_stack.back());
    redo_stack.pop_back();
    ++edit_generation;
    LogModelInfo("HmiEditor", "redo");
    return true;
}

bool HmiProjectModel::RunEditStep(const std::function<void()>& change) {
    const bool reopen = edit_pending;
    CommitEdit();
    BeginEdit();
    change();
    const bool changed = CommitEdit();
    if (reopen) BeginEdit();
    return changed;
}
