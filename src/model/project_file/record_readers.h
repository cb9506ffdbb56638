#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/project_file/file_node.h"
#include "model/records/all_records.h"

// Readers of the record collections of a project file. Each starts every record from its
// default, reads its keys "always" (absent gives 0, 0.0 or "") or "when present" (absent keeps
// the default), clamps and checks, and appends in file order.
//
// Two ways of failing: a stop returns false with the message for the user in `error`; any other
// failure throws std::runtime_error, which the project reader reports with its one generic
// message. An absent collection reads as empty; a present one must be a sequence of maps.

bool ReadDevices(const FileNode& node, std::vector<HmiDevice>& devices, std::string& error);
bool ReadTags(const FileNode& node, std::vector<HmiTag>& tags, std::string& error);
// Adds one default page when the file holds none.
void ReadPages(const FileNode& node, std::vector<HmiPage>& pages);
// The stored colours, or the six standard ones when none are stored.
std::vector<std::uint32_t> ReadFavoriteColors(const FileNode& node);
// Fills up from the palette, or cuts, to exactly 20 colours.
void NormalizeFavoriteColors(std::vector<std::uint32_t>& colors);
// Read when present, clamped to 0 (Chinese) .. 1 (English).
void ReadRuntimeLanguage(const FileNode& node, int& language);
void ReadLocalizedTexts(const FileNode& node, std::vector<HmiLocalizedText>& entries);
// Raises `next_macro_id` to one more than every macro read.
void ReadRestrictedMacros(const FileNode& node, std::vector<HmiMacro>& macros, int& next_macro_id);

// Counters of the reading instance that the widgets raise.
struct WidgetReadCounters {
    int next_group_id = 1;
    int next_component_instance_id = 1;
};
bool ReadWidgets(const FileNode& node, std::vector<HmiWidget>& widgets, WidgetReadCounters& counters,
                 std::string& error);
// After all widgets are read: a current page that does not exist becomes the first page, widgets
// on missing pages move to the current page, and a tag bound by direct address to more than one
// widget stays with the first.
void RepairWidgets(std::vector<HmiWidget>& widgets, const std::vector<HmiPage>& pages, int& current_page_id);
void ReadAlarmRules(const FileNode& node, std::vector<HmiAlarmRule>& rules);
