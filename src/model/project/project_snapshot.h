#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/project/model_revisions.h"
#include "model/records/all_records.h"

// A whole-model value copy: what moves a project between application objects, and what an undo
// step restores (the edit history keeps the same members in shared blocks). The access
// configuration, id counters, current page, project path and runtime state are not part of it.
// Members are compared in declaration order.
struct ProjectSnapshot {
    std::vector<HmiWidget> widgets;
    std::vector<HmiPage> pages;
    std::vector<HmiDevice> devices;
    std::vector<HmiTag> tags;
    std::vector<HmiAlarmRule> alarms;
    std::vector<std::uint32_t> favorite_colors;
    std::vector<std::string> text_library;
    std::string bound_vision_project;
    std::vector<HmiRecipe> recipes;
    HmiTrendConfig trend;
    HmiPlantLinkConfig plant_link;
    std::vector<HmiVisualMaster> visual_masters;
    std::vector<HmiLocalizedText> localized_texts;
    std::vector<HmiMacro> restricted_macros;
    int runtime_language = 0;

    // Stops at the first difference; vectors compare their sizes before their elements.
    bool operator==(const ProjectSnapshot& other) const;
};

// The fifteen snapshot members, in comparison order, as a tuple of references. The
// application object names its model members the same way, so one list serves capturing,
// comparing a snapshot with the live model without copying it, and snapshot equality.
template <typename Model>
auto SnapshotMembers(Model& model) {
    return std::tie(model.widgets, model.pages, model.devices, model.tags, model.alarms, model.favorite_colors,
                    model.text_library, model.bound_vision_project, model.recipes, model.trend, model.plant_link,
                    model.visual_masters, model.localized_texts, model.restricted_macros, model.runtime_language);
}

// The collection each snapshot member belongs to, in the order of SnapshotMembers.
inline constexpr std::array<RecordCollection, 15> kSnapshotMemberCollections = {
    RecordCollection::Widgets,       RecordCollection::Pages,         RecordCollection::Devices,
    RecordCollection::Tags,          RecordCollection::AlarmRules,    RecordCollection::Configuration,
    RecordCollection::Texts,         RecordCollection::Configuration, RecordCollection::Recipes,
    RecordCollection::Configuration, RecordCollection::Configuration, RecordCollection::VisualMasters,
    RecordCollection::Texts,         RecordCollection::Macros,        RecordCollection::Configuration,
};

// The collections in which two models or snapshots differ. A collection already in the result
// is not compared again through its other members.
template <typename Left, typename Right>
CollectionMask ChangedCollections(const Left& left, const Right& right) {
    const auto left_members = SnapshotMembers(left);
    const auto right_members = SnapshotMembers(right);
    CollectionMask changed = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((changed |= (changed & MaskOf(kSnapshotMemberCollections[I])) == 0 &&
                             !(std::get<I>(left_members) == std::get<I>(right_members))
                         ? MaskOf(kSnapshotMemberCollections[I])
                         : 0),
         ...);
    }
    (std::make_index_sequence<kSnapshotMemberCollections.size()>());
    return changed;
}
