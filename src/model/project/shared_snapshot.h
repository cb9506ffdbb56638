#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/project/project_snapshot.h"
#include "model/project/record_list.h"
#include "model/project/runtime_fields.h"
#include "model/project/shared_records.h"

// A snapshot as the edit history keeps it: the same members as ProjectSnapshot, with every list
// in shared blocks, so that steps share the records they have in common.
struct SharedSnapshot {
    SharedRecords<HmiWidget> widgets;
    SharedRecords<HmiPage> pages;
    SharedRecords<HmiDevice> devices;
    SharedRecords<HmiTag> tags;
    SharedRecords<HmiAlarmRule> alarms;
    SharedRecords<std::uint32_t> favorite_colors;
    SharedRecords<std::string> text_library;
    std::string bound_vision_project;
    SharedRecords<HmiRecipe> recipes;
    HmiTrendConfig trend;
    HmiPlantLinkConfig plant_link;
    SharedRecords<HmiVisualMaster> visual_masters;
    SharedRecords<HmiLocalizedText> localized_texts;
    SharedRecords<HmiMacro> restricted_macros;
    int runtime_language = 0;

    ProjectSnapshot Expanded() const;
};

// Every field equal, the runtime fields included: what a snapshot taken now would hold.
struct SameIncludingRuntimeFields {
    template <typename Record>
    bool operator()(const Record& a, const Record& b) const {
        if constexpr (std::is_same_v<Record, HmiTag>) {
            return a == b && SameRuntimeFields(a, b);
        } else {
            return a == b;
        }
    }
};

// Equal as project records: runtime fields do not count. `before` is the older record.
struct SameProjectRecord {
    template <typename Record>
    bool operator()(const Record& live, const Record& before) const {
        if (live == before) return true;
        if constexpr (!std::is_same_v<Record, HmiTag> && requires(Record & r) { CopyRuntimeFields(live, r); }) {
            Record settings = before;
            CopyRuntimeFields(live, settings);
            return live == settings;
        } else {
            return false;
        }
    }
};

namespace shared_snapshot_detail {

// Only the blocks the list marked as touched are compared.
template <typename Record, typename Same>
bool ShareMember(const RecordList<Record>& live, const SharedRecords<Record>& reuse, SharedRecords<Record>& into,
                 Same same) {
    return into.Share(
        live.Records(), reuse, [&live](std::size_t block) { return live.Touched(block); }, same);
}

template <typename Record, typename Same>
bool ShareMember(const std::vector<Record>& live, const SharedRecords<Record>& reuse, SharedRecords<Record>& into,
                 Same same) {
    return into.Share(live, reuse, same);
}

template <typename Value, typename Same>
bool ShareMember(const Value& live, const Value& reuse, Value& into, Same) {
    into = live;
    return !(live == reuse);
}

}  // namespace shared_snapshot_detail

// Fills `into` with the snapshot members of `model`, taking from `reuse` (another object) every
// block that is `same`, and returns the collections that differ from `reuse`. A record list's
// untouched blocks are taken from `reuse` unseen, so `reuse` must be what the lists held when
// their marks were last cleared, or a step after it that shares every untouched block.
template <typename Model, typename Same>
CollectionMask ShareSnapshot(const Model& model, const SharedSnapshot& reuse, SharedSnapshot& into, Same same) {
    const auto live = SnapshotMembers(model);
    const auto from = SnapshotMembers(reuse);
    auto to = SnapshotMembers(into);
    CollectionMask changed = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((changed |= shared_snapshot_detail::ShareMember(std::get<I>(live), std::get<I>(from), std::get<I>(to), same)
                         ? MaskOf(kSnapshotMemberCollections[I])
                         : 0),
         ...);
    }
    (std::make_index_sequence<kSnapshotMemberCollections.size()>());
    return changed;
}
