#include "model/project_io/project_document_writer.h"

#include <algorithm>

#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"
#include "model/project_file/block_writers.h"
#include "model/project_file/json_values.h"
#include "model/project_file/record_writers.h"

using nlohmann::ordered_json;

namespace {


// Reading raises a counter to one past the largest id, so a record with the largest id leaves
// it at 2147483647. The reader refuses that value for the component-instance, recipe and macro
// counters, so it is stored as the largest id; reading the record raises it again.
int StoredCounter(int counter) { return std::min(counter, HmiProjectModel::kMaxId); }

template <typename Record, typename ToJson>
ordered_json RecordList(const std::vector<Record>& records, ToJson to_json) {
  ordered_json list = ordered_json::array();
  list.get_ref<ordered_json::array_t&>().reserve(records.size());
  for (const Record& record : records) list.push_back(to_json(record));
  return list;
}

}  // namespace

ordered_json BuildProjectDocument(
    const HmiProjectModel& hmi, const HmiAccessConfig& access,
    const std::unordered_map<std::string, std::string>& image_references) {
  ordered_json document = ordered_json::object();
  document["version"] = kProjectFileVersion;
  document["next_device_id"] = hmi.next_device_id;
  document["next_tag_id"] = hmi.next_tag_id;
  document["next_widget_id"] = hmi.next_widget_id;
  document["next_page_id"] = hmi.next_page_id;
  document["current_page_id"] = hmi.current_page_id;
  document["last_device_id"] = hmi.last_device_id;
  document["next_component_instance_id"] = StoredCounter(hmi.next_component_instance_id);
  document["bound_vision_project"] = hmi.bound_vision_project;
  WriteVisualMasters(document, hmi.visual_masters, hmi.next_visual_master_id);
  document["next_recipe_id"] = StoredCounter(hmi.next_recipe_id);
  WriteRecipes(document, hmi.recipes);
  document["next_restricted_macro_id"] = StoredCounter(hmi.next_restricted_macro_id);
  document["restricted_macros"] = RecordList(hmi.restricted_macros, MacroToJson);
  WriteTrendConfig(document, hmi.trend);
  WriteAccessConfig(document, access);
  document["devices"] = RecordList(hmi.devices, DeviceToJson);
  document["tags"] = RecordList(hmi.tags, TagToJson);
  document["pages"] = RecordList(hmi.pages, [&](const HmiPage& page) {
    HmiPage stored = page;
    stored.background_image = image_references.at(page.background_image);
    return PageToJson(stored);
  });
  ordered_json colors = ordered_json::array();
  for (const std::uint32_t colour : hmi.favorite_colors) colors.push_back(JsonColor(colour));
  document["favorite_colors"] = std::move(colors);
  document["runtime_language"] = hmi.runtime_language;
  document["localized_texts"] = RecordList(hmi.localized_texts, LocalizedTextToJson);
  document["widgets"] = RecordList(hmi.widgets, [&](const HmiWidget& widget) {
    HmiWidget stored = hmi.CopyWidgetWithMaster(widget);
    stored.image_path = image_references.at(widget.image_path);
    return WidgetToJson(stored);
  });
  document["next_alarm_id"] = hmi.next_alarm_id;
  document["alarms"] = RecordList(hmi.alarms, AlarmRuleToJson);
  return document;
}
