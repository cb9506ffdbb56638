#include "model/project_file/record_writers.h"

#include <string>
#include <utility>

#include "model/project_file/json_values.h"

using nlohmann::ordered_json;

namespace {

// An object with room for `keys` keys: growing it would copy every key and value written so far.
ordered_json NewObject(std::size_t keys) {
  ordered_json object = ordered_json::object();
  object.get_ref<ordered_json::object_t&>().reserve(keys);
  return object;
}

// Appends a key to an object being built. Each writer writes a key once, so the search that
// operator[] makes (linear in an ordered object, and a widget has about 150 keys) is skipped.
template <typename Value>
void Put(ordered_json& object, std::string key, Value&& value) {
  auto& members = object.get_ref<ordered_json::object_t&>();
  members.ordered_json::object_t::Container::emplace_back(std::move(key),
                                                         std::forward<Value>(value));
}

// Device and alarm-rule bindings keep only action, value and required role.
void WriteShortBinding(ordered_json& out, const std::string& key_prefix,
                       const HmiMacroStep& step) {
  Put(out, key_prefix + "action", step.action);
  Put(out, key_prefix + "value", JsonDouble(step.value));
  Put(out, key_prefix + "required_role", step.required_role);
}

// A whole macro step: the keys of a macro's step, and of a tag or page binding behind the
// event's prefix ("on_change_", ...).
void WriteStep(ordered_json& out, const std::string& key_prefix, const HmiMacroStep& step) {
  Put(out, key_prefix + "action", step.action);
  Put(out, key_prefix + "tag_id", step.tag_id);
  Put(out, key_prefix + "value", JsonDouble(step.value));
  Put(out, key_prefix + "alarm_id", step.alarm_id);
  Put(out, key_prefix + "required_role", step.required_role);
}

// A widget's display or interaction condition, every key behind `prefix`.
void WriteCondition(ordered_json& out, const std::string& prefix, bool enabled, int tag_id, int op,
                    double value, bool invert) {
  Put(out, prefix + "_enabled", JsonSwitch(enabled));
  Put(out, prefix + "_tag_id", tag_id);
  Put(out, prefix + "_operator", op);
  Put(out, prefix + "_value", JsonDouble(value));
  Put(out, prefix + "_invert", JsonSwitch(invert));
}

ordered_json PointsToJson(const std::vector<HmiPathPoint>& points) {
  ordered_json list = ordered_json::array();
  for (const HmiPathPoint& p : points) {
    ordered_json point = NewObject(2);
    Put(point, "x", JsonFloat(p.x));
    Put(point, "y", JsonFloat(p.y));
    list.push_back(std::move(point));
  }
  return list;
}

void WriteStates(ordered_json& out, const HmiStateTexts& texts, const HmiStateColors& foregrounds,
                 const HmiStateColors& backgrounds, const char* fg_key, const char* bg_key) {
  ordered_json states = ordered_json::array();
  for (int i = 0; i < kHmiStateSlots; ++i) {
    ordered_json state = NewObject(3);
    Put(state, "text", texts[i]);
    Put(state, fg_key, JsonColor(foregrounds[i]));
    Put(state, bg_key, JsonColor(backgrounds[i]));
    states.push_back(std::move(state));
  }
  Put(out, "states", std::move(states));
}

}  // namespace

void WritePathCurves(ordered_json& object, const char* key, const HmiCustomPath& path) {
  ordered_json list = ordered_json::array();
  for (const HmiPathCurve& c : path.curves) {
    ordered_json curve = NewObject(5);
    Put(curve, "enabled", JsonSwitch(c.enabled));
    Put(curve, "x1", JsonFloat(c.x1));
    Put(curve, "y1", JsonFloat(c.y1));
    Put(curve, "x2", JsonFloat(c.x2));
    Put(curve, "y2", JsonFloat(c.y2));
    list.push_back(std::move(curve));
  }
  Put(object, key, std::move(list));
}

void WritePathHoles(ordered_json& object, const char* key, const HmiCustomPath& path) {
  ordered_json list = ordered_json::array();
  for (const HmiCustomPath& hole : path.holes) {
    ordered_json entry = NewObject(2);
    Put(entry, "points", PointsToJson(hole.points));
    WritePathCurves(entry, "curves", hole);
    list.push_back(std::move(entry));
  }
  Put(object, key, std::move(list));
}

ordered_json DeviceToJson(const HmiDevice& d) {
  ordered_json out = NewObject(64);
  Put(out, "id", d.id);
  Put(out, "name", d.name);
  Put(out, "enabled", JsonSwitch(d.enabled));
  Put(out, "profile", d.profile);
  Put(out, "driver_id", d.driver_id);
  Put(out, "model", d.model);
  Put(out, "firmware", d.firmware);
  ordered_json options = ordered_json::array();
  for (const HmiVendorOption& option : d.vendor_options) {
    ordered_json entry = NewObject(2);
    Put(entry, "key", option.key);
    Put(entry, "value", option.value);
    options.push_back(std::move(entry));
  }
  Put(out, "vendor_options", std::move(options));
  Put(out, "field_write_validated", JsonSwitch(d.field_write_validated));
  Put(out, "field_validation_record", d.field_validation_record);
  Put(out, "field_validation_fingerprint", d.field_validation_fingerprint);
  Put(out, "field_validation_machine_proof", d.field_validation_machine_proof);
  Put(out, "transport", d.transport);
  Put(out, "host", d.host);
  Put(out, "tcp_port", d.tcp_port);
  Put(out, "serial_port", d.serial_port);
  Put(out, "baud", d.baud);
  Put(out, "data_bits", d.data_bits);
  Put(out, "parity", d.parity);
  Put(out, "stop_bits", d.stop_bits);
  Put(out, "station", d.station);
  Put(out, "timeout_ms", d.timeout_ms);
  Put(out, "poll_ms", d.poll_ms);
  Put(out, "opc_allow_unsecured", JsonSwitch(d.opc_allow_unsecured));
  Put(out, "opc_security_mode", d.opc_security_mode);
  Put(out, "opc_certificate", d.opc_certificate);
  Put(out, "opc_private_key", d.opc_private_key);
  Put(out, "opc_trusted_server", d.opc_trusted_server);
  Put(out, "opc_application_uri", d.opc_application_uri);
  Put(out, "opc_username", d.opc_username);
  Put(out, "opc_password_protected", d.opc_password_protected);
  WriteShortBinding(out, "on_online_", d.on_online);
  WriteShortBinding(out, "on_offline_", d.on_offline);
  Put(out, "s7_rack", d.s7_rack);
  Put(out, "s7_slot", d.s7_slot);
  Put(out, "native_network", d.native_network);
  Put(out, "native_node", d.native_node);
  Put(out, "native_unit", d.native_unit);
  Put(out, "local_network", d.local_network);
  Put(out, "local_node", d.local_node);
  Put(out, "local_unit", d.local_unit);
  return out;
}

ordered_json TagToJson(const HmiTag& t) {
  ordered_json out = NewObject(32);
  Put(out, "id", t.id);
  Put(out, "name", t.name);
  Put(out, "source", t.source);
  Put(out, "device_id", t.device_id);
  Put(out, "address", t.address);
  Put(out, "symbol_path", t.symbol_path);
  Put(out, "group", t.group);
  Put(out, "comment", t.comment);
  Put(out, "symbolic", JsonSwitch(t.symbolic));
  Put(out, "imported", JsonSwitch(t.imported));
  Put(out, "function", t.function);
  Put(out, "value_type", t.value_type);
  Put(out, "writable", JsonSwitch(t.writable));
  Put(out, "word_order", t.word_order);
  Put(out, "scale", JsonDouble(t.scale));
  Put(out, "offset", JsonDouble(t.offset));
  WriteStep(out, "on_change_", t.on_change);
  Put(out, "on_change_delta", JsonDouble(t.on_change_delta));
  Put(out, "opc_array_index", t.opc_array_index);
  Put(out, "string_registers", t.string_registers);
  Put(out, "string_byte_order", t.string_byte_order);
  Put(out, "string_encoding", t.string_encoding);
  Put(out, "string_null_terminated", JsonSwitch(t.string_null_terminated));
  // Only an internal tag owns its text; the others get it from their source at run time.
  Put(out, "text_value", t.source == kHmiSourceInternal ? t.text_value : std::string());
  return out;
}

ordered_json PageToJson(const HmiPage& p) {
  ordered_json out = NewObject(32);
  Put(out, "id", p.id);
  Put(out, "name", p.name);
  Put(out, "common", JsonSwitch(p.common));
  Put(out, "popup", JsonSwitch(p.popup));
  Put(out, "required_role", p.required_role);
  WriteStep(out, "on_enter_", p.on_enter);
  WriteStep(out, "on_leave_", p.on_leave);
  Put(out, "underlay_bottom", p.underlay_bottom);
  Put(out, "underlay_middle", p.underlay_middle);
  Put(out, "underlay_top", p.underlay_top);
  Put(out, "background", JsonColor(p.background));
  Put(out, "follow_theme", JsonSwitch(p.follow_theme));
  Put(out, "background_image", p.background_image);
  Put(out, "background_image_mode", p.background_image_mode);
  Put(out, "border_color", JsonColor(p.border_color));
  Put(out, "border_width", JsonFloat(p.border_width));
  Put(out, "corner_radius", JsonFloat(p.corner_radius));
  Put(out, "design_width", JsonFloat(p.design_width));
  Put(out, "design_height", JsonFloat(p.design_height));
  return out;
}

ordered_json LocalizedTextToJson(const HmiLocalizedText& e) {
  ordered_json out = NewObject(4);
  Put(out, "id", e.id);
  Put(out, "key", e.key);
  Put(out, "chinese", e.chinese);
  Put(out, "english", e.english);
  return out;
}

ordered_json MacroToJson(const HmiMacro& m) {
  ordered_json out = NewObject(8);
  Put(out, "id", m.id);
  Put(out, "name", m.name);
  Put(out, "required_role", m.required_role);
  Put(out, "enabled", JsonSwitch(m.enabled));
  ordered_json steps = ordered_json::array();
  for (const HmiMacroStep& s : m.steps) {
    ordered_json step = NewObject(5);
    WriteStep(step, "", s);
    steps.push_back(std::move(step));
  }
  Put(out, "steps", std::move(steps));
  return out;
}

ordered_json WidgetToJson(const HmiWidget& w) {
  ordered_json out = NewObject(160);
  Put(out, "id", w.id);
  Put(out, "page_id", w.page_id);
  Put(out, "type", w.type);
  Put(out, "name", w.name);
  Put(out, "text", w.text);
  Put(out, "clock_format", w.clock_format);
  Put(out, "text_resource_id", w.text_resource_id);

  WriteCondition(out, "display_condition", w.display_condition_enabled, w.display_condition_tag_id,
                 w.display_condition_operator, w.display_condition_value,
                 w.display_condition_invert);
  WriteCondition(out, "interaction_condition", w.interaction_condition_enabled,
                 w.interaction_condition_tag_id, w.interaction_condition_operator,
                 w.interaction_condition_value, w.interaction_condition_invert);

  Put(out, "tag_id", w.tag_id);
  Put(out, "write_tag_id", w.write_tag_id);
  Put(out, "direct_address", JsonSwitch(w.direct_address));
  Put(out, "same_rw", JsonSwitch(w.same_rw));
  Put(out, "access_mode", w.access_mode);
  Put(out, "read_device", w.read_device);
  Put(out, "read_area", w.read_area);
  Put(out, "read_address", w.read_address);
  Put(out, "write_device", w.write_device);
  Put(out, "write_area", w.write_area);
  Put(out, "write_address", w.write_address);
  Put(out, "direct_type", w.direct_type);
  Put(out, "direct_word_order", w.direct_word_order);

  Put(out, "vision_source", w.vision_source);
  Put(out, "vision_flow_id", w.vision_flow_id);
  Put(out, "vision_node_id", w.vision_node_id);
  Put(out, "vision_run_display", w.vision_run_display);
  Put(out, "vision_start_text", w.vision_start_text);
  Put(out, "vision_stop_text", w.vision_stop_text);
  Put(out, "vision_start_text_resource_id", w.vision_start_text_resource_id);
  Put(out, "vision_stop_text_resource_id", w.vision_stop_text_resource_id);

  Put(out, "style", w.style);
  Put(out, "button_face_style", w.button_face_style);
  Put(out, "lamp_face_style", w.lamp_face_style);
  Put(out, "data_face_style", w.data_face_style);
  Put(out, "meter_face_style", w.meter_face_style);
  Put(out, "alarm_face_style", w.alarm_face_style);
  Put(out, "text_align", w.text_align);
  Put(out, "group_id", w.group_id);

  Put(out, "image_path", w.image_path);
  Put(out, "image_mode", w.image_mode);
  Put(out, "show_unit", JsonSwitch(w.show_unit));
  Put(out, "unit", w.unit);

  Put(out, "vector_master_id", w.vector_master_id);
  Put(out, "vector_symbol", w.vector_symbol);
  Put(out, "vector_angle", JsonFloat(w.vector_angle));
  Put(out, "vector_stroke", JsonFloat(w.vector_stroke));
  ordered_json dashes = ordered_json::array();
  for (const float dash : w.vector_dash_pattern) dashes.push_back(JsonFloat(dash));
  Put(out, "vector_dash_pattern", std::move(dashes));
  Put(out, "vector_dash_offset", JsonFloat(w.vector_dash_offset));
  Put(out, "vector_fill", JsonSwitch(w.vector_fill));
  Put(out, "vector_aspect", JsonSwitch(w.vector_aspect));
  Put(out, "vector_flip_x", JsonSwitch(w.vector_flip_x));
  Put(out, "vector_flip_y", JsonSwitch(w.vector_flip_y));
  Put(out, "vector_state_color", JsonSwitch(w.vector_state_color));
  Put(out, "animation_mode", w.animation_mode);
  Put(out, "animation_period_ms", w.animation_period_ms);
  Put(out, "animation_reverse", JsonSwitch(w.animation_reverse));
  Put(out, "animation_always", JsonSwitch(w.animation_always));

  Put(out, "input_enabled", JsonSwitch(w.input_enabled));
  Put(out, "input_keypad", JsonSwitch(w.input_keypad));
  Put(out, "state_display", JsonSwitch(w.state_display));
  Put(out, "background_transparent", JsonSwitch(w.background_transparent));
  Put(out, "integer_digits", w.integer_digits);
  Put(out, "decimal_digits", w.decimal_digits);
  Put(out, "font_family", w.font_family);
  Put(out, "font_size", JsonFloat(w.font_size));
  Put(out, "border_width", JsonFloat(w.border_width));
  Put(out, "corner_radius", JsonFloat(w.corner_radius));
  Put(out, "alarm_header_font_size", JsonFloat(w.alarm_header_font_size));
  Put(out, "alarm_item_font_size", JsonFloat(w.alarm_item_font_size));
  Put(out, "alarm_header_color", JsonColor(w.alarm_header_color));
  Put(out, "alarm_item_color", JsonColor(w.alarm_item_color));

  Put(out, "x", JsonFloat(w.x));
  Put(out, "y", JsonFloat(w.y));
  Put(out, "width", JsonFloat(w.width));
  Put(out, "height", JsonFloat(w.height));
  Put(out, "foreground", JsonColor(w.foreground));
  Put(out, "follow_theme", JsonSwitch(w.follow_theme));
  Put(out, "background", JsonColor(w.background));
  Put(out, "on_background", JsonColor(w.on_background));
  Put(out, "off_background", JsonColor(w.off_background));
  Put(out, "state_mode", w.state_mode);

  Put(out, "button_action", w.button_action);
  Put(out, "target_page_id", w.target_page_id);
  Put(out, "click_action", w.click_action);
  Put(out, "click_tag_id", w.click_tag_id);
  Put(out, "click_value", JsonDouble(w.click_value));
  Put(out, "click_page_id", w.click_page_id);
  Put(out, "click_alarm_id", w.click_alarm_id);
  Put(out, "click_macro_id", w.click_macro_id);

  Put(out, "component_source", w.component_source);
  Put(out, "component_instance_id", w.component_instance_id);
  Put(out, "component_slot", w.component_slot);
  Put(out, "component_appearance_overrides", w.component_appearance_overrides);

  // All sixteen states, whatever state_count says.
  Put(out, "state_count", w.state_count);
  WriteStates(out, w.state_texts, w.state_foregrounds, w.state_backgrounds, "foreground",
              "background");

  Put(out, "path_closed", JsonSwitch(w.custom_path.closed));
  Put(out, "path_points", PointsToJson(w.custom_path.points));
  WritePathCurves(out, "path_curves", w.custom_path);
  WritePathHoles(out, "path_holes", w.custom_path);

  Put(out, "minimum", JsonDouble(w.minimum));
  Put(out, "maximum", JsonDouble(w.maximum));
  Put(out, "locked", JsonSwitch(w.locked));
  Put(out, "required_role", w.required_role);
  return out;
}

ordered_json AlarmRuleToJson(const HmiAlarmRule& a) {
  ordered_json out = NewObject(32);
  Put(out, "id", a.id);
  Put(out, "enabled", JsonSwitch(a.enabled));
  Put(out, "group", a.group);
  Put(out, "severity", a.severity);
  Put(out, "tag_id", a.tag_id);
  Put(out, "bit_alarm", JsonSwitch(a.bit_alarm));
  Put(out, "bit_index", a.bit_index);
  Put(out, "trigger_value", a.trigger_value);
  Put(out, "compare_operator", a.compare_operator);
  Put(out, "compare_source", a.compare_source);
  Put(out, "compare_constant", JsonDouble(a.compare_constant));
  Put(out, "compare_tag_id", a.compare_tag_id);
  Put(out, "content", a.content);
  Put(out, "content_color", JsonColor(a.content_color));
  WriteShortBinding(out, "on_raised_", a.on_raised);
  WriteShortBinding(out, "on_recovered_", a.on_recovered);
  Put(out, "count", a.count);
  Put(out, "last_time", a.last_time);
  return out;
}

ordered_json VisualMasterToJson(const HmiVisualMaster& m) {
  const HmiMasterAppearance& a = m.appearance;
  ordered_json out = NewObject(64);
  Put(out, "id", m.id);
  Put(out, "name", m.name);
  Put(out, "symbol", a.symbol);
  Put(out, "angle", JsonFloat(a.angle));
  Put(out, "stroke", JsonFloat(a.stroke));
  Put(out, "fill", JsonSwitch(a.fill));
  Put(out, "aspect", JsonSwitch(a.aspect));
  Put(out, "flip_x", JsonSwitch(a.flip_x));
  Put(out, "flip_y", JsonSwitch(a.flip_y));
  Put(out, "state_color", JsonSwitch(a.state_color));
  Put(out, "follow_theme", JsonSwitch(a.follow_theme));
  Put(out, "foreground", JsonColor(a.foreground));
  Put(out, "background", JsonColor(a.background));
  Put(out, "state_mode", a.state_mode);
  Put(out, "state_count", a.state_count);
  Put(out, "animation_mode", a.animation_mode);
  Put(out, "animation_period_ms", a.animation_period_ms);
  Put(out, "animation_always", JsonSwitch(a.animation_always));
  Put(out, "animation_reverse", JsonSwitch(a.animation_reverse));
  WriteStates(out, a.state_texts, a.state_foregrounds, a.state_backgrounds, "fg", "bg");
  Put(out, "closed", JsonSwitch(a.path.closed));
  Put(out, "points", PointsToJson(a.path.points));
  WritePathCurves(out, "curves", a.path);
  WritePathHoles(out, "holes", a.path);
  return out;
}
