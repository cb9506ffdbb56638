#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/records/all_records.h"

// The fields the runtime keeps in project records (statuses, live values, widget feedback, an
// alarm's raised state) are not part of the project: an edit step must neither be made by them
// nor bring old ones back.
void CopyRuntimeFields(const HmiDevice& from, HmiDevice& to);
void CopyRuntimeFields(const HmiTag& from, HmiTag& to);
void CopyRuntimeFields(const HmiWidget& from, HmiWidget& to);
void CopyRuntimeFields(const HmiAlarmRule& from, HmiAlarmRule& to);

// The runtime fields and the current text of two tags are equal; HmiTag's equality leaves them out.
bool SameRuntimeFields(const HmiTag& a, const HmiTag& b);

// Gives each record of `to` the runtime fields of the record of `from` with the same id.
template <typename From, typename To>
void CopyRuntimeFieldsById(const From& from, To& to) {
    std::unordered_map<int, std::size_t> positions;
    for (std::size_t i = 0; i < to.size(); ++i) {
        if (i < from.size() && from[i].id == std::as_const(to)[i].id) {
            CopyRuntimeFields(from[i], to[i]);
            continue;
        }
        if (positions.empty()) {
            positions.reserve(from.size());
            for (std::size_t j = 0; j < from.size(); ++j) positions.emplace(from[j].id, j);
        }
        const auto found = positions.find(std::as_const(to)[i].id);
        if (found != positions.end()) CopyRuntimeFields(from[found->second], to[i]);
    }
}

// The runtime fields of every device, tag, widget and alarm rule, from one model or snapshot
// to another.
template <typename From, typename To>
void CopyAllRuntimeFields(const From& from, To& to) {
    CopyRuntimeFieldsById(from.devices, to.devices);
    CopyRuntimeFieldsById(from.tags, to.tags);
    CopyRuntimeFieldsById(from.widgets, to.widgets);
    CopyRuntimeFieldsById(from.alarms, to.alarms);
}
