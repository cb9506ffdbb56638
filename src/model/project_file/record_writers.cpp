#include "model/project_file/record_writers.h"

#include <string>

#include "model/project_file/json_values.h"

using nlohmann::ordered_json;

namespace {

// Device and alarm-rule bindings keep only action, value and required role.
void WriteShortBinding(ordered_json& out, const std::string& key_prefix,
                       const HmiMacroStep& step) {
  out[key_prefix + "action"] = step.action;
  out[key_prefix + "value"] = JsonDouble(step.value);
  out[key_prefix + "required_role"] = step.required_role;
}

// A whole macro step: the keys of a macro's step, and of a tag or page binding behind the
// event's prefix ("on_change_", ...).
void WriteStep(ordered_json& out, const std::string& key_prefix, const HmiMacroStep& step) {
  out[key_prefix + "action"] = step.action;
  out[key_prefix + "tag_id"] = step.tag_id;
  out[key_prefix + "value"] = JsonDouble(step.value);
  out[key_prefix + "alarm_id"] = step.alarm_id;
  out[key_prefix + "required_role"] = step.required_role;
}

// A widget's display or interaction condition, every key behind `prefix`.
void WriteCondition(ordered_json& out, const std::string& prefix, bool enabled, int tag_id, int op,
                    double value, bool invert) {
  out[prefix + "_enabled"] = JsonSwitch(enabled);
  out[prefix + "_tag_id"] = tag_id;
  out[prefix + "_operator"] = op;
  out[prefix + "_value"] = JsonDouble(value);
  out[prefix + "_invert"] = JsonSwitch(invert);
}

ordered_json PointsToJson(const std::vector<HmiPathPoint>& points) {
  ordered_json list = ordered_json::array();
  for (const HmiPathPoint& p : points) {
    ordered_json point = ordered_json::object();
    point["x"] = JsonFloat(p.x);
    point["y"] = JsonFloat(p.y);
    list.push_back(std::move(point));
  }
  return list;
}

void WriteStates(ordered_json& out, const HmiStateTexts& texts, const HmiStateColors& foregrounds,
                 const HmiStateColors& backgrounds, const char* fg_key, const char* bg_key) {
  ordered_json states = ordered_json::array();
  for (int i = 0; i < kHmiStateSlots; ++i) {
    ordered_json state = ordered_json::object();
    state["text"] = texts[i];
    state[fg_key] = JsonColor(foregrounds[i]);
    state[bg_key] = JsonColor(backgrounds[i]);
    states.push_back(std::move(state));
  }
  out["states"] = std::move(states);
}

}  // namespace

void WritePathCurves(ordered_json& object, const char* key, const HmiCustomPath& path) {
  ordered_json list = ordered_json::array();
  for (const HmiPathCurve& c : path.curves) {
    ordered_json curve = ordered_json::object();
    curve["enabled"] = JsonSwitch(c.enabled);
    curve["x1"] = JsonFloat(c.x1);
    curve["y1"] = JsonFloat(c.y1);
    curve["x2"] = JsonFloat(c.x2);
    curve["y2"] = JsonFloat(c.y2);
    list.push_back(std::move(curve));
  }
  object[key] = std::move(list);
}

void WritePathHoles(ordered_json& object, const char* key, const HmiCustomPath& path) {
  ordered_json list = ordered_json::array();
  for (const HmiCustomPath& hole : path.holes) {
    ordered_json entry = ordered_json::object();
    entry["points"] = PointsToJson(hole.points);
    WritePathCurves(entry, "curves", hole);
    list.push_back(std::move(entry));
  }
  object[key] = std::move(list);
}

ordered_json DeviceToJson(const HmiDevice& d) {
  ordered_json out = ordered_json::object();
  out["id"] = d.id;
  out["name"] = d.name;
  out["enabled"] = JsonSwitch(d.enabled);
  out["profile"] = d.profile;
  out["driver_id"] = d.driver_id;
  out["model"] = d.model;
  out["firmware"] = d.firmware;
  ordered_json options = ordered_json::array();
  for (const HmiVendorOption& option : d.vendor_options) {
    ordered_json entry = ordered_json::object();
    entry["key"] = option.key;
    entry["value"] = option.value;
    options.push_back(std::move(entry));
  }
  out["vendor_options"] = std::move(options);
  out["field_write_validated"] = JsonSwitch(d.field_write_validated);
  out["field_validation_record"] = d.field_validation_record;
  out["field_validation_fingerprint"] = d.field_validation_fingerprint;
  out["field_validation_machine_proof"] = d.field_validation_machine_proof;
  out["transport"] = d.transport;
  out["host"] = d.host;
  out["tcp_port"] = d.tcp_port;
  out["serial_port"] = d.serial_port;
  out["baud"] = d.baud;
  out["data_bits"] = d.data_bits;
  out["parity"] = d.parity;
  out["stop_bits"] = d.stop_bits;
  out["station"] = d.station;
  out["timeout_ms"] = d.timeout_ms;
  out["poll_ms"] = d.poll_ms;
  out["opc_allow_unsecured"] = JsonSwitch(d.opc_allow_unsecured);
  out["opc_security_mode"] = d.opc_security_mode;
  out["opc_certificate"] = d.opc_certificate;
  out["opc_private_key"] = d.opc_private_key;
  out["opc_trusted_server"] = d.opc_trusted_server;
  out["opc_application_uri"] = d.opc_application_uri;
  out["opc_username"] = d.opc_username;
  out["opc_password_protected"] = d.opc_password_protected;
  WriteShortBinding(out, "on_online_", d.on_online);
  WriteShortBinding(out, "on_offline_", d.on_offline);
  out["s7_rack"] = d.s7_rack;
  out["s7_slot"] = d.s7_slot;
  out["native_network"] = d.native_network;
  out["native_node"] = d.native_node;
  out["native_unit"] = d.native_unit;
  out["local_network"] = d.local_network;
  out["local_node"] = d.local_node;
  out["local_unit"] = d.local_unit;
  return out;
}

ordered_json TagToJson(const HmiTag& t) {
  ordered_json out = ordered_json::object();
  out["id"] = t.id;
  out["name"] = t.name;
  out["source"] = t.source;
  out["device_id"] = t.device_id;
  out["address"] = t.address;
  out["symbol_path"] = t.symbol_path;
  out["group"] = t.group;
  out["comment"] = t.comment;
  out["symbolic"] = JsonSwitch(t.symbolic);
  out["imported"] = JsonSwitch(t.imported);
  out["function"] = t.function;
  out["value_type"] = t.value_type;
  out["writable"] = JsonSwitch(t.writable);
  out["word_order"] = t.word_order;
  out["scale"] = JsonDouble(t.scale);
  out["offset"] = JsonDouble(t.offset);
  WriteStep(out, "on_change_", t.on_change);
  out["on_change_delta"] = JsonDouble(t.on_change_delta);
  out["opc_array_index"] = t.opc_array_index;
  out["string_registers"] = t.string_registers;
  out["string_byte_order"] = t.string_byte_order;
  out["string_encoding"] = t.string_encoding;
  out["string_null_terminated"] = JsonSwitch(t.string_null_terminated);
  // Only an internal tag owns its text; the others get it from their source at run time.
  out["text_value"] = t.source == kHmiSourceInternal ? t.text_value : std::string();
  return out;
}

ordered_json PageToJson(const HmiPage& p) {
  ordered_json out = ordered_json::object();
  out["id"] = p.id;
  out["name"] = p.name;
  out["common"] = JsonSwitch(p.common);
  out["popup"] = JsonSwitch(p.popup);
  out["required_role"] = p.required_role;
  WriteStep(out, "on_enter_", p.on_enter);
  WriteStep(out, "on_leave_", p.on_leave);
  out["underlay_bottom"] = p.underlay_bottom;
  out["underlay_middle"] = p.underlay_middle;
  out["underlay_top"] = p.underlay_top;
  out["background"] = JsonColor(p.background);
  out["follow_theme"] = JsonSwitch(p.follow_theme);
  out["background_image"] = p.background_image;
  out["background_image_mode"] = p.background_image_mode;
  out["border_color"] = JsonColor(p.border_color);
  out["border_width"] = JsonFloat(p.border_width);
  out["corner_radius"] = JsonFloat(p.corner_radius);
  out["design_width"] = JsonFloat(p.design_width);
  out["design_height"] = JsonFloat(p.design_height);
  return out;
}

ordered_json LocalizedTextToJson(const HmiLocalizedText& e) {
  ordered_json out = ordered_json::object();
  out["id"] = e.id;
  out["key"] = e.key;
  out["chinese"] = e.chinese;
  out["english"] = e.english;
  return out;
}

ordered_json MacroToJson(const HmiMacro& m) {
  ordered_json out = ordered_json::object();
  out["id"] = m.id;
  out["name"] = m.name;
  out["required_role"] = m.required_role;
  out["enabled"] = JsonSwitch(m.enabled);
  ordered_json steps = ordered_json::array();
  for (const HmiMacroStep& s : m.steps) {
    ordered_json step = ordered_json::object();
    WriteStep(step, "", s);
    steps.push_back(std::move(step));
  }
  out["steps"] = std::move(steps);
  return out;
}

ordered_json WidgetToJson(const HmiWidget& w) {
  ordered_json out = ordered_json::object();
  out["id"] = w.id;
  out["page_id"] = w.page_id;
  out["type"] = w.type;
  out["name"] = w.name;
  out["text"] = w.text;
  out["clock_format"] = w.clock_format;
  out["text_resource_id"] = w.text_resource_id;

  WriteCondition(out, "display_condition", w.display_condition_enabled, w.display_condition_tag_id,
                 w.display_condition_operator, w.display_condition_value,
                 w.display_condition_invert);
  WriteCondition(out, "interaction_condition", w.interaction_condition_enabled,
                 w.interaction_condition_tag_id, w.interaction_condition_operator,
                 w.interaction_condition_value, w.interaction_condition_invert);

  out["tag_id"] = w.tag_id;
  out["write_tag_id"] = w.write_tag_id;
  out["direct_address"] = JsonSwitch(w.direct_address);
  out["same_rw"] = JsonSwitch(w.same_rw);
  out["access_mode"] = w.access_mode;
  out["read_device"] = w.read_device;
  out["read_area"] = w.read_area;
  out["read_address"] = w.read_address;
  out["write_device"] = w.write_device;
  out["write_area"] = w.write_area;
  out["write_address"] = w.write_address;
  out["direct_type"] = w.direct_type;
  out["direct_word_order"] = w.direct_word_order;

  out["vision_source"] = w.vision_source;
  out["vision_flow_id"] = w.vision_flow_id;
  out["vision_node_id"] = w.vision_node_id;
  out["vision_run_display"] = w.vision_run_display;
  out["vision_start_text"] = w.vision_start_text;
  out["vision_stop_text"] = w.vision_stop_text;
  out["vision_start_text_resource_id"] = w.vision_start_text_resource_id;
  out["vision_stop_text_resource_id"] = w.vision_stop_text_resource_id;

  out["style"] = w.style;
  out["button_face_style"] = w.button_face_style;
  out["lamp_face_style"] = w.lamp_face_style;
  out["data_face_style"] = w.data_face_style;
  out["meter_face_style"] = w.meter_face_style;
  out["alarm_face_style"] = w.alarm_face_style;
  out["text_align"] = w.text_align;
  out["group_id"] = w.group_id;

  out["image_path"] = w.image_path;
  out["image_mode"] = w.image_mode;
  out["show_unit"] = JsonSwitch(w.show_unit);
  out["unit"] = w.unit;

  out["vector_master_id"] = w.vector_master_id;
  out["vector_symbol"] = w.vector_symbol;
  out["vector_angle"] = JsonFloat(w.vector_angle);
  out["vector_stroke"] = JsonFloat(w.vector_stroke);
  ordered_json dashes = ordered_json::array();
  for (const float dash : w.vector_dash_pattern) dashes.push_back(JsonFloat(dash));
  out["vector_dash_pattern"] = std::move(dashes);
  out["vector_dash_offset"] = JsonFloat(w.vector_dash_offset);
  out["vector_fill"] = JsonSwitch(w.vector_fill);
  out["vector_aspect"] = JsonSwitch(w.vector_aspect);
  out["vector_flip_x"] = JsonSwitch(w.vector_flip_x);
  out["vector_flip_y"] = JsonSwitch(w.vector_flip_y);
  out["vector_state_color"] = JsonSwitch(w.vector_state_color);
  out["animation_mode"] = w.animation_mode;
  out["animation_period_ms"] = w.animation_period_ms;
  out["animation_reverse"] = JsonSwitch(w.animation_reverse);
  out["animation_always"] = JsonSwitch(w.animation_always);

  out["input_enabled"] = JsonSwitch(w.input_enabled);
  out["input_keypad"] = JsonSwitch(w.input_keypad);
  out["state_display"] = JsonSwitch(w.state_display);
  out["background_transparent"] = JsonSwitch(w.background_transparent);
  out["integer_digits"] = w.integer_digits;
  out["decimal_digits"] = w.decimal_digits;
  out["font_family"] = w.font_family;
  out["font_size"] = JsonFloat(w.font_size);
  out["border_width"] = JsonFloat(w.border_width);
  out["corner_radius"] = JsonFloat(w.corner_radius);
  out["alarm_header_font_size"] = JsonFloat(w.alarm_header_font_size);
  out["alarm_item_font_size"] = JsonFloat(w.alarm_item_font_size);
  out["alarm_header_color"] = JsonColor(w.alarm_header_color);
  out["alarm_item_color"] = JsonColor(w.alarm_item_color);

  out["x"] = JsonFloat(w.x);
  out["y"] = JsonFloat(w.y);
  out["width"] = JsonFloat(w.width);
  out["height"] = JsonFloat(w.height);
  out["foreground"] = JsonColor(w.foreground);
  out["follow_theme"] = JsonSwitch(w.follow_theme);
  out["background"] = JsonColor(w.background);
  out["on_background"] = JsonColor(w.on_background);
  out["off_background"] = JsonColor(w.off_background);
  out["state_mode"] = w.state_mode;

  out["button_action"] = w.button_action;
  out["target_page_id"] = w.target_page_id;
  out["click_action"] = w.click_action;
  out["click_tag_id"] = w.click_tag_id;
  out["click_value"] = JsonDouble(w.click_value);
  out["click_page_id"] = w.click_page_id;
  out["click_alarm_id"] = w.click_alarm_id;
  out["click_macro_id"] = w.click_macro_id;

  out["component_source"] = w.component_source;
  out["component_instance_id"] = w.component_instance_id;
  out["component_slot"] = w.component_slot;
  out["component_appearance_overrides"] = w.component_appearance_overrides;

  // All sixteen states, whatever state_count says.
  out["state_count"] = w.state_count;
  WriteStates(out, w.state_texts, w.state_foregrounds, w.state_backgrounds, "foreground",
              "background");

  out["path_closed"] = JsonSwitch(w.custom_path.closed);
  out["path_points"] = PointsToJson(w.custom_path.points);
  WritePathCurves(out, "path_curves", w.custom_path);
  WritePathHoles(out, "path_holes", w.custom_path);

  out["minimum"] = JsonDouble(w.minimum);
  out["maximum"] = JsonDouble(w.maximum);
  out["locked"] = JsonSwitch(w.locked);
  out["required_role"] = w.required_role;
  return out;
}

ordered_json AlarmRuleToJson(const HmiAlarmRule& a) {
  ordered_json out = ordered_json::object();
  out["id"] = a.id;
  out["enabled"] = JsonSwitch(a.enabled);
  out["group"] = a.group;
  out["severity"] = a.severity;
  out["tag_id"] = a.tag_id;
  out["bit_alarm"] = JsonSwitch(a.bit_alarm);
  out["bit_index"] = a.bit_index;
  out["trigger_value"] = a.trigger_value;
  out["compare_operator"] = a.compare_operator;
  out["compare_source"] = a.compare_source;
  out["compare_constant"] = JsonDouble(a.compare_constant);
  out["compare_tag_id"] = a.compare_tag_id;
  out["content"] = a.content;
  out["content_color"] = JsonColor(a.content_color);
  WriteShortBinding(out, "on_raised_", a.on_raised);
  WriteShortBinding(out, "on_recovered_", a.on_recovered);
  out["count"] = a.count;
  out["last_time"] = a.last_time;
  return out;
}

ordered_json VisualMasterToJson(const HmiVisualMaster& m) {
  const HmiMasterAppearance& a = m.appearance;
  ordered_json out = ordered_json::object();
  out["id"] = m.id;
  out["name"] = m.name;
  out["symbol"] = a.symbol;
  out["angle"] = JsonFloat(a.angle);
  out["stroke"] = JsonFloat(a.stroke);
  out["fill"] = JsonSwitch(a.fill);
  out["aspect"] = JsonSwitch(a.aspect);
  out["flip_x"] = JsonSwitch(a.flip_x);
  out["flip_y"] = JsonSwitch(a.flip_y);
  out["state_color"] = JsonSwitch(a.state_color);
  out["follow_theme"] = JsonSwitch(a.follow_theme);
  out["foreground"] = JsonColor(a.foreground);
  out["background"] = JsonColor(a.background);
  out["state_mode"] = a.state_mode;
  out["state_count"] = a.state_count;
  out["animation_mode"] = a.animation_mode;
  out["animation_period_ms"] = a.animation_period_ms;
  out["animation_always"] = JsonSwitch(a.animation_always);
  out["animation_reverse"] = JsonSwitch(a.animation_reverse);
  WriteStates(out, a.state_texts, a.state_foregrounds, a.state_backgrounds, "fg", "bg");
  out["closed"] = JsonSwitch(a.path.closed);
  out["points"] = PointsToJson(a.path.points);
  WritePathCurves(out, "curves", a.path);
  WritePathHoles(out, "holes", a.path);
  return out;
}
