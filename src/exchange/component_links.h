#pragma once

#include <string>
#include <vector>

#include "model/records/widget_record.h"

// The appearance groups a linked widget may hold locally: bits of component_appearance_overrides.
enum HmiAppearanceGroup {
    kHmiAppearanceText = 1,
    kHmiAppearanceColors = 2,
    kHmiAppearanceGraphics = 4,
    kHmiAppearanceFont = 8,
    kHmiAppearanceDisplay = 16,
};
inline constexpr int kHmiAppearanceGroupCount = 5;

// Copies every group the instance does not hold from the source; nothing else of the instance
// changes (id, page, position, size, bindings, actions, roles, face styles, link fields).
void ApplyLinkedAppearance(HmiWidget& instance, const HmiWidget& source);

// What pushing a component's look would do to the project's widgets linked to it.
struct HmiLinkImpact {
    int linked = 0;    // widgets whose source is the component
    int syncable = 0;  // of those, slot in range and the same type as the component's widget
    int skipped = 0;   // the others: type or structure changed
    int held = 0;      // held groups among the syncable ones
};

// A widget is syncable when its slot names a widget of the component of the same type.
bool IsSyncableLink(const HmiWidget& instance, const std::vector<HmiWidget>& component);

HmiLinkImpact MeasureLinkImpact(const std::vector<HmiWidget>& project, const std::string& name,
                                const std::vector<HmiWidget>& component);
