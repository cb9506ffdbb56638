#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "model/records/all_records.h"

// A whole-model value copy: what an undo step restores and what moves a project between
// application objects. The access configuration, id counters, current page, project path and
// runtime state are not part of it. Members are compared in declaration order.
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
    std::vector<HmiVisualMaster> visual_masters;
    std::vector<HmiLocalizedText> localized_texts;
    std::vector<HmiMacro> restricted_macros;
    int runtime_language = 0;

    // Stops at the first difference; vectors compare their sizes before their elements.
    bool operator==(const ProjectSnapshot& other) const;
};

// The fourteen snapshot members, in comparison order, as a tuple of references. The
// application object names its model members the same way, so one list serves capturing,
// comparing a snapshot with the live model without copying it, and snapshot equality.
template <typename Model>
auto SnapshotMembers(Model& model) {
    return std::tie(model.widgets, model.pages, model.devices, model.tags, model.alarms, model.favorite_colors,
                    model.text_library, model.bound_vision_project, model.recipes, model.trend, model.visual_masters,
                    model.localized_texts, model.restricted_macros, model.runtime_language);
}
