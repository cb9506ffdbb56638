#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "model/records/localized_text.h"
#include "model/records/widget_record.h"

// Merges a component's string table into `table`: an entry whose key the table already has maps
// to that entry (the project's texts stay); any other is added under its own id when free, else
// under the first free id above the largest one. `mapping` takes component id -> table id.
// False with "字符串表编号已达上限" when no id in 1..2147483645 is left; `table` may then hold
// part of the merge, so callers merge into a copy.
bool MergeComponentStrings(std::vector<HmiLocalizedText>& table, const std::vector<HmiLocalizedText>& component,
                           std::unordered_map<int, int>& mapping, std::string& message);

// True when every non-zero string id of the widget is a key of `mapping`.
bool WidgetStringsResolve(const HmiWidget& widget, const std::unordered_map<int, int>& mapping);

// The widget's three string ids through `mapping` (0 stays 0).
void MapWidgetStrings(HmiWidget& widget, const std::unordered_map<int, int>& mapping);
