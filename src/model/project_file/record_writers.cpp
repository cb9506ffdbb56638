/*
 * Turns project records into JSON values, into compact JSON text, or into a bound of that text's
 * length. One WriteRecord template per record kind names the keys and fields, and the object type
 * passed in decides what a Put does: store a member, append characters or add to a byte count.
 * ToValues, ToText and Bound each make such an object, run WriteRecord over it and hand back the
 * result. A key added or moved in a WriteRecord therefore changes all outputs together, and the
 * three object types must keep accepting the same Put, Objects and Numbers calls.
 */
#include "model/project_file/record_writers.h"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "model/project_file/json_text.h"
#include "model/project_file/json_values.h"

using nlohmann::ordered_json;

namespace {

// A float field, converted to the number the file holds only by an object that writes it: that
// conversion searches for the shortest decimal, which a bound of the text's length does without.
struct FileFloat {
    float value;
};

// The record writers below list each record's keys once and write them into one of two objects:
// JSON values (ValueObject) or the compact text of the file (TextObject). Both give the same
// text, so a save writes each record straight as text without building its values first.

class ValueObject {
public:
    // `keys` is a capacity hint and not a limit: a record with more keys still comes out whole,
    // only with a regrowth on the way. The value has to start as an object and not as null,
    // because get_ref to object_t throws for any other kind.
    explicit ValueObject(std::size_t keys) : object_(ordered_json::object()) {
        // Growing it would copy every key and value written so far.
        object_.get_ref<ordered_json::object_t&>().reserve(keys);
    }

    // Value is a forwarding reference: a temporary such as a finished list is moved into the
    // object, while a field of the record, passed as an lvalue, is copied and the record stays as
    // it was.
    template <typename Value>
    void Put(std::string_view key, Value&& value) {
        Append(std::string(key), std::forward<Value>(value));
    }
    template <typename Value>
    void Put(std::string_view prefix, std::string_view key, Value&& value) {
        std::string name;
        // The joined length is reserved first, so the two appends cause one allocation at most.
        // "on_change_" and "action" become "on_change_action".
        name.reserve(prefix.size() + key.size());
        name.append(prefix).append(key);
        Append(std::move(name), std::forward<Value>(value));
    }
    // A sequence of objects under `key`, each filled by `fill(object, item)`.
    template <typename Items, typename Fill>
    void Objects(std::string_view key, std::size_t keys_each, const Items& items, Fill fill) {
        // Starting from array() makes an empty `items` come out as [] and not as null, which is
        // also what TextObject writes for it.
        ordered_json list = ordered_json::array();
        for (const auto& item : items) {
            // The entry has the same type as the record's own object, so `fill` can use Put,
            // Objects and Numbers on it and lists can nest, as the points inside a path's holes
            // do.
            ValueObject entry(keys_each);
            fill(entry, item);
            list.push_back(entry.Take());
        }
        Put(key, std::move(list));
    }
    // A sequence of numbers under `key`, each `convert(item)`.
    template <typename Items, typename Convert>
    void Numbers(std::string_view key, const Items& items, Convert convert) {
        ordered_json list = ordered_json::array();
        // JsonFloat is applied here and not in Append, so `convert` has to return something with a
        // float `value`, which is FileFloat for the callers here.
        for (const auto& item : items) list.push_back(JsonFloat(convert(item).value));
        Put(key, std::move(list));
    }

    // Must be the last call on the object: the move leaves `object_` null, and a later Put would
    // throw from get_ref.
    ordered_json Take() { return std::move(object_); }

private:
    // Each writer writes a key once, so the search that operator[] makes (linear in an ordered
    // object, and a widget has about 150 keys) is skipped.
    template <typename Value>
    void Append(std::string key, Value&& value) {
        auto& members = object_.get_ref<ordered_json::object_t&>();
        // For an lvalue argument Value is deduced as a reference, so the plain type has to be
        // compared; without decay_t an lvalue FileFloat would miss this branch.
        if constexpr (std::is_same_v<std::decay_t<Value>, FileFloat>) {
            // The qualified name goes to the vector beneath the ordered map, past the map's own
            // lookup. A key put twice is therefore stored twice instead of being replaced.
            members.ordered_json::object_t::Container::emplace_back(std::move(key), JsonFloat(value.value));
        } else {
            members.ordered_json::object_t::Container::emplace_back(std::move(key), std::forward<Value>(value));
        }
    }

    ordered_json object_;
};

// Writes an object straight to the end of a string. The opening brace comes with construction and
// the closing one with End, so each TextObject needs one End after its last Put. A nested object
// appends to the same string, so it must be ended before its parent writes again.
class TextObject {
public:
    explicit TextObject(std::string& text) : text_(text) { text_ += '{'; }
    void End() { text_ += '}'; }

    template <typename Value>
    void Put(std::string_view key, const Value& value) {
        // The empty prefix selects the three-argument overload, so both forms share one path and
        // one rule for commas.
        Put({}, key, value);
    }
    template <typename Value>
    void Put(std::string_view prefix, std::string_view key, const Value& value) {
        Key(prefix, key);
        AppendValue(value);
    }
    // Only values need room for keys.
    template <typename Items, typename Fill>
    void Objects(std::string_view key, std::size_t /*keys_each*/, const Items& items, Fill fill) {
        Key({}, key);
        text_ += '[';
        bool first = true;
        for (const auto& item : items) {
            if (!first) text_ += ',';
            first = false;
            // The entry writes into the same string but starts with its own `first_`, so its first
            // key gets no comma. Two vendor options give
            // [{"key":"a","value":"b"},{"key":"c","value":"d"}]: the comma between the braces
            // comes from `first` in this loop, those inside them from Key.
            TextObject entry(text_);
            fill(entry, item);
            entry.End();
        }
        text_ += ']';
    }
    template <typename Items, typename Convert>
    void Numbers(std::string_view key, const Items& items, Convert convert) {
        Key({}, key);
        text_ += '[';
        bool first = true;
        for (const auto& item : items) {
            if (!first) text_ += ',';
            first = false;
            AppendValue(convert(item));
        }
        text_ += ']';
    }

private:
    // Record keys are plain names that need no escaping.
    void Key(std::string_view prefix, std::string_view key) {
        // The comma goes in front of a key and not behind a value, so no writer has to know which
        // Put is the last. The first key gives "id": and the next one ,"name": with its leading
        // comma.
        text_ += first_ ? "\"" : ",\"";
        first_ = false;
        // Prefix and key are appended one after the other, so no joined name has to be built as
        // ValueObject does.
        text_.append(prefix).append(key);
        text_ += "\":";
    }

    // The branch is chosen at compile time from the exact type. Text has to arrive as std::string:
    // a string literal or a string_view matches no branch and stops at the static_assert.
    template <typename Value>
    void AppendValue(const Value& value) {
        if constexpr (std::is_same_v<Value, std::string>) {
            AppendJsonString(text_, value);
        } else if constexpr (std::is_same_v<Value, FileFloat>) {
            // A float takes the same conversion as in ValueObject before it is written, which
            // keeps the two outputs equal; widening it directly would show digits such as
            // 0.10000000149011612 for 0.1f.
            AppendJsonNumber(text_, JsonFloat(value.value));
        } else if constexpr (std::is_floating_point_v<Value>) {
            AppendJsonNumber(text_, static_cast<double>(value));
        } else {
            // A bool would be written as true or false, which the reader refuses: switches go through
            // JsonSwitch.
            static_assert(std::is_integral_v<Value> && !std::is_same_v<Value, bool>);
            // Widening to 64 bits keeps unsigned 32-bit values positive, up to 4294967295.
            AppendJsonInteger(text_, static_cast<std::int64_t>(value));
        }
    }

    // The caller's string, shared by the record's object and its nested entries; it has to outlive
    // them all.
    std::string& text_;
    // Belongs to one object and not to the string, so leaving a nested entry does not disturb the
    // commas of its parent.
    bool first_ = true;
};

// Counts the bytes TextObject would write without writing or converting anything: exact for
// texts, integers and whole numbers; any other number counts as its longest text (an upper
// bound) or its shortest (a lower bound).
class BoundObject {
public:
    // Both braces are counted at once, which is why this type has no End and the loop in Objects
    // makes no closing call. A nested entry gets the same `bytes` reference and adds its own two.
    BoundObject(std::size_t& bytes, bool upper) : bytes_(bytes), upper_(upper) { bytes_ += 2; }

    template <typename Value>
    void Put(std::string_view key, const Value& value) {
        Put({}, key, value);
    }
    template <typename Value>
    void Put(std::string_view prefix, std::string_view key, const Value& value) {
        Key(prefix.size() + key.size());
        Count(value);
    }
    template <typename Items, typename Fill>
    void Objects(std::string_view key, std::size_t /*keys_each*/, const Items& items, Fill fill) {
        Key(key.size());
        // The two brackets, counted even for an empty list; the loops add one comma for each item
        // after the first.
        bytes_ += 2;
        bool first = true;
        for (const auto& item : items) {
            if (!first) ++bytes_;
            first = false;
            // The entry adds to the same total while `fill` runs, so nothing has to be summed up
            // afterwards.
            BoundObject entry(bytes_, upper_);
            fill(entry, item);
        }
    }
    template <typename Items, typename Convert>
    void Numbers(std::string_view key, const Items& items, Convert convert) {
        Key(key.size());
        bytes_ += 2;
        bool first = true;
        for (const auto& item : items) {
            if (!first) ++bytes_;
            first = false;
            Count(convert(item));
        }
    }

private:
    void Key(std::size_t length) {
        // Two quotes and a colon, plus a comma from the second key on. {"id":7,"name":"A"} counts
        // 2 for the braces, 2 + 3 + 1 for the id and 4 + 4 + 3 for the name, 19 in all. This has
        // to change together with TextObject::Key, or the bounds no longer hold.
        bytes_ += length + (first_ ? 3 : 4);
        first_ = false;
    }

    template <typename Value>
    void Count(const Value& value) {
        if constexpr (std::is_same_v<Value, std::string>) {
            bytes_ += JsonStringBytes(value);
        } else if constexpr (std::is_same_v<Value, FileFloat>) {
            // The float is only widened here, without JsonFloat. Widening is exact, so a whole
            // number such as 12.0f stays whole and is counted exactly, while a fraction gets a
            // bound that does not need its decimal digits.
            bytes_ += JsonNumberBytesBound(static_cast<double>(value.value), upper_);
        } else if constexpr (std::is_floating_point_v<Value>) {
            bytes_ += JsonNumberBytesBound(static_cast<double>(value), upper_);
        } else {
            // Localized texts, macros and visual masters are not written through TextObject, so
            // for them this is the check that stops a bool field put without JsonSwitch.
            static_assert(std::is_integral_v<Value> && !std::is_same_v<Value, bool>);
            bytes_ += JsonIntegerBytes(static_cast<std::int64_t>(value));
        }
    }

    // The running total lives in the caller, and nested entries add to it directly.
    std::size_t& bytes_;
    // Handed on to nested entries, so one total never mixes upper and lower bounds.
    bool upper_;
    bool first_ = true;
};

// Device and alarm-rule bindings keep only action, value and required role.
template <typename Object>
void WriteShortBinding(Object& out, std::string_view key_prefix, const HmiMacroStep& step) {
    // The prefix brings its own trailing underscore: "on_online_" gives on_online_action,
    // on_online_value and on_online_required_role.
    out.Put(key_prefix, "action", step.action);
    out.Put(key_prefix, "value", JsonDouble(step.value));
    out.Put(key_prefix, "required_role", step.required_role);
}

// A whole macro step: the keys of a macro's step, and of a tag or page binding behind the
// event's prefix ("on_change_", ...).
template <typename Object>
void WriteStep(Object& out, std::string_view key_prefix, const HmiMacroStep& step) {
    // With an empty prefix the keys stay bare, such as tag_id; with "on_enter_" the same line
    // gives on_enter_tag_id. Callers that put two steps into one object need different prefixes,
    // since nothing checks for repeated keys.
    out.Put(key_prefix, "action", step.action);
    out.Put(key_prefix, "tag_id", step.tag_id);
    out.Put(key_prefix, "value", JsonDouble(step.value));
    out.Put(key_prefix, "alarm_id", step.alarm_id);
    out.Put(key_prefix, "required_role", step.required_role);
}

// A widget's display or interaction condition, every key behind `prefix`.
template <typename Object>
void WriteCondition(Object& out, std::string_view prefix, bool enabled, int tag_id, int op, double value, bool invert) {
    // Here the underscore is part of the key and not of the prefix, the reverse of WriteStep, so
    // callers pass "display_condition" and get display_condition_enabled. ReadCondition joins the
    // names in the same way.
    out.Put(prefix, "_enabled", JsonSwitch(enabled));
    out.Put(prefix, "_tag_id", tag_id);
    out.Put(prefix, "_operator", op);
    out.Put(prefix, "_value", JsonDouble(value));
    out.Put(prefix, "_invert", JsonSwitch(invert));
}

template <typename Object>
void WritePoints(Object& out, std::string_view key, const std::vector<HmiPathPoint>& points) {
    // The lambda takes its object as auto& because the entry's type follows Object: values, text
    // or byte count. The 2 is the number of keys put below, and only ValueObject uses it.
    out.Objects(key, 2, points, [](auto& point, const HmiPathPoint& p) {
        point.Put("x", FileFloat{p.x});
        point.Put("y", FileFloat{p.y});
    });
}

template <typename Object>
void WriteStates(Object& out, const HmiStateTexts& texts, const HmiStateColors& foregrounds,
                 const HmiStateColors& backgrounds, std::string_view fg_key, std::string_view bg_key) {
    // Objects hands `fill` an item but no index, so the items are the slot numbers themselves,
    // built once at compile time. Item 3 then selects texts[3], foregrounds[3] and backgrounds[3],
    // which keeps the three arrays in step.
    static constexpr std::array<int, kHmiStateSlots> kSlots = [] {
        std::array<int, kHmiStateSlots> slots{};
        for (int i = 0; i < kHmiStateSlots; ++i) slots[i] = i;
        return slots;
    }();
    out.Objects("states", 3, kSlots, [&](auto& state, int i) {
        // The colour keys come from the caller because the format names them differently:
        // "foreground" and "background" in a widget, "fg" and "bg" in a visual master.
        state.Put("text", texts[i]);
        state.Put(fg_key, JsonColor(foregrounds[i]));
        state.Put(bg_key, JsonColor(backgrounds[i]));
    });
}

// The curves of a path as a sequence under `key` (one entry per curve record).
template <typename Object>
void WritePathCurves(Object& object, std::string_view key, const HmiCustomPath& path) {
    object.Objects(key, 5, path.curves, [](auto& curve, const HmiPathCurve& c) {
        curve.Put("enabled", JsonSwitch(c.enabled));
        curve.Put("x1", FileFloat{c.x1});
        curve.Put("y1", FileFloat{c.y1});
        curve.Put("x2", FileFloat{c.x2});
        curve.Put("y2", FileFloat{c.y2});
    });
}

// The holes of a path as a sequence under `key`; a hole is {points, curves}.
template <typename Object>
void WritePathHoles(Object& object, std::string_view key, const HmiCustomPath& path) {
    // A hole has the same type as the path around it, but only its points and curves are written.
    // Its `closed` flag and any holes of its own are left out, so nesting stops at one level.
    object.Objects(key, 2, path.holes, [](auto& entry, const HmiCustomPath& hole) {
        WritePoints(entry, "points", hole.points);
        WritePathCurves(entry, "curves", hole);
    });
}

template <typename Object>
void WriteRecord(Object& out, const HmiDevice& d) {
    out.Put("id", d.id);
    out.Put("name", d.name);
    out.Put("enabled", JsonSwitch(d.enabled));
    out.Put("profile", d.profile);
    out.Put("driver_id", d.driver_id);
    out.Put("model", d.model);
    out.Put("firmware", d.firmware);
    // Written as a list of pairs and not as an object keyed by option, so the order of the options
    // is kept and two with the same key both stay.
    out.Objects("vendor_options", 2, d.vendor_options, [](auto& entry, const HmiVendorOption& option) {
        entry.Put("key", option.key);
        entry.Put("value", option.value);
    });
    out.Put("field_write_validated", JsonSwitch(d.field_write_validated));
    out.Put("field_validation_record", d.field_validation_record);
    out.Put("field_validation_fingerprint", d.field_validation_fingerprint);
    out.Put("field_validation_machine_proof", d.field_validation_machine_proof);
    out.Put("transport", d.transport);
    out.Put("host", d.host);
    out.Put("tcp_port", d.tcp_port);
    out.Put("serial_port", d.serial_port);
    out.Put("baud", d.baud);
    out.Put("data_bits", d.data_bits);
    out.Put("parity", d.parity);
    out.Put("stop_bits", d.stop_bits);
    out.Put("station", d.station);
    out.Put("timeout_ms", d.timeout_ms);
    out.Put("poll_ms", d.poll_ms);
    out.Put("opc_allow_unsecured", JsonSwitch(d.opc_allow_unsecured));
    out.Put("opc_security_mode", d.opc_security_mode);
    out.Put("opc_certificate", d.opc_certificate);
    out.Put("opc_private_key", d.opc_private_key);
    out.Put("opc_trusted_server", d.opc_trusted_server);
    out.Put("opc_application_uri", d.opc_application_uri);
    out.Put("opc_username", d.opc_username);
    out.Put("opc_password_protected", d.opc_password_protected);
    WriteShortBinding(out, "on_online_", d.on_online);
    WriteShortBinding(out, "on_offline_", d.on_offline);
    out.Put("s7_rack", d.s7_rack);
    out.Put("s7_slot", d.s7_slot);
    out.Put("native_network", d.native_network);
    out.Put("native_node", d.native_node);
    out.Put("native_unit", d.native_unit);
    out.Put("local_network", d.local_network);
    out.Put("local_node", d.local_node);
    out.Put("local_unit", d.local_unit);
}

template <typename Object>
void WriteRecord(Object& out, const HmiTag& t) {
    out.Put("id", t.id);
    out.Put("name", t.name);
    out.Put("source", t.source);
    out.Put("device_id", t.device_id);
    out.Put("address", t.address);
    out.Put("symbol_path", t.symbol_path);
    out.Put("group", t.group);
    out.Put("comment", t.comment);
    out.Put("symbolic", JsonSwitch(t.symbolic));
    out.Put("imported", JsonSwitch(t.imported));
    out.Put("function", t.function);
    out.Put("value_type", t.value_type);
    out.Put("writable", JsonSwitch(t.writable));
    out.Put("word_order", t.word_order);
    out.Put("scale", JsonDouble(t.scale));
    out.Put("offset", JsonDouble(t.offset));
    // Puts five keys, from on_change_action to on_change_required_role. ReadTag takes them back
    // under "on_change", without the trailing underscore.
    WriteStep(out, "on_change_", t.on_change);
    out.Put("on_change_delta", JsonDouble(t.on_change_delta));
    out.Put("opc_array_index", t.opc_array_index);
    out.Put("string_registers", t.string_registers);
    out.Put("string_byte_order", t.string_byte_order);
    out.Put("string_encoding", t.string_encoding);
    out.Put("string_null_terminated", JsonSwitch(t.string_null_terminated));
    // Only an internal tag owns its text; the others get it from their source at run time.
    out.Put("text_value", t.source == kHmiSourceInternal ? t.text_value : std::string());
}

template <typename Object>
void WriteRecord(Object& out, const HmiPage& p) {
    out.Put("id", p.id);
    out.Put("name", p.name);
    out.Put("common", JsonSwitch(p.common));
    out.Put("popup", JsonSwitch(p.popup));
    out.Put("required_role", p.required_role);
    // Page events keep the whole step, including tag and alarm ids, unlike the bindings of devices
    // and alarm rules. The two prefixes keep their five keys each apart.
    WriteStep(out, "on_enter_", p.on_enter);
    WriteStep(out, "on_leave_", p.on_leave);
    out.Put("underlay_bottom", p.underlay_bottom);
    out.Put("underlay_middle", p.underlay_middle);
    out.Put("underlay_top", p.underlay_top);
    out.Put("background", JsonColor(p.background));
    out.Put("follow_theme", JsonSwitch(p.follow_theme));
    out.Put("background_image", p.background_image);
    out.Put("background_image_mode", p.background_image_mode);
    out.Put("border_color", JsonColor(p.border_color));
    out.Put("border_width", FileFloat{p.border_width});
    out.Put("corner_radius", FileFloat{p.corner_radius});
    out.Put("design_width", FileFloat{p.design_width});
    out.Put("design_height", FileFloat{p.design_height});
}

template <typename Object>
void WriteRecord(Object& out, const HmiLocalizedText& e) {
    out.Put("id", e.id);
    out.Put("key", e.key);
    out.Put("chinese", e.chinese);
    out.Put("english", e.english);
}

template <typename Object>
void WriteRecord(Object& out, const HmiMacro& m) {
    out.Put("id", m.id);
    out.Put("name", m.name);
    out.Put("required_role", m.required_role);
    out.Put("enabled", JsonSwitch(m.enabled));
    // The list entry already separates one step from the next, so the steps need no prefix, and 5
    // is the number of keys WriteStep puts into each.
    out.Objects("steps", 5, m.steps, [](auto& step, const HmiMacroStep& s) { WriteStep(step, "", s); });
}

template <typename Object>
void WriteRecord(Object& out, const HmiWidget& w) {
    out.Put("id", w.id);
    out.Put("page_id", w.page_id);
    out.Put("type", w.type);
    out.Put("name", w.name);
    out.Put("text", w.text);
    out.Put("clock_format", w.clock_format);
    out.Put("text_resource_id", w.text_resource_id);

    // The two conditions are passed as loose fields because the widget stores them that way. Keep
    // the argument order when editing: tag id and operator are both int, so swapping them would
    // still compile.
    WriteCondition(out, "display_condition", w.display_condition_enabled, w.display_condition_tag_id,
                   w.display_condition_operator, w.display_condition_value, w.display_condition_invert);
    WriteCondition(out, "interaction_condition", w.interaction_condition_enabled, w.interaction_condition_tag_id,
                   w.interaction_condition_operator, w.interaction_condition_value, w.interaction_condition_invert);

    out.Put("tag_id", w.tag_id);
    out.Put("write_tag_id", w.write_tag_id);
    out.Put("direct_address", JsonSwitch(w.direct_address));
    out.Put("same_rw", JsonSwitch(w.same_rw));
    out.Put("access_mode", w.access_mode);
    out.Put("read_device", w.read_device);
    out.Put("read_area", w.read_area);
    out.Put("read_address", w.read_address);
    out.Put("write_device", w.write_device);
    out.Put("write_area", w.write_area);
    out.Put("write_address", w.write_address);
    out.Put("direct_type", w.direct_type);
    out.Put("direct_word_order", w.direct_word_order);

    out.Put("vision_source", w.vision_source);
    out.Put("vision_flow_id", w.vision_flow_id);
    out.Put("vision_node_id", w.vision_node_id);
    out.Put("vision_run_display", w.vision_run_display);
    out.Put("vision_start_text", w.vision_start_text);
    out.Put("vision_stop_text", w.vision_stop_text);
    out.Put("vision_start_text_resource_id", w.vision_start_text_resource_id);
    out.Put("vision_stop_text_resource_id", w.vision_stop_text_resource_id);

    out.Put("style", w.style);
    out.Put("button_face_style", w.button_face_style);
    out.Put("lamp_face_style", w.lamp_face_style);
    out.Put("data_face_style", w.data_face_style);
    out.Put("meter_face_style", w.meter_face_style);
    out.Put("alarm_face_style", w.alarm_face_style);
    out.Put("text_align", w.text_align);
    out.Put("group_id", w.group_id);

    out.Put("image_path", w.image_path);
    out.Put("image_mode", w.image_mode);
    out.Put("show_unit", JsonSwitch(w.show_unit));
    out.Put("unit", w.unit);

    out.Put("vector_master_id", w.vector_master_id);
    out.Put("vector_symbol", w.vector_symbol);
    out.Put("vector_angle", FileFloat{w.vector_angle});
    out.Put("vector_stroke", FileFloat{w.vector_stroke});
    // Wrapping each dash in FileFloat gives it the same conversion as the single float fields; a
    // plain float would be widened to double and written with its extra digits.
    out.Numbers("vector_dash_pattern", w.vector_dash_pattern, [](float value) { return FileFloat{value}; });
    out.Put("vector_dash_offset", FileFloat{w.vector_dash_offset});
    out.Put("vector_fill", JsonSwitch(w.vector_fill));
    out.Put("vector_aspect", JsonSwitch(w.vector_aspect));
    out.Put("vector_flip_x", JsonSwitch(w.vector_flip_x));
    out.Put("vector_flip_y", JsonSwitch(w.vector_flip_y));
    out.Put("vector_state_color", JsonSwitch(w.vector_state_color));
    out.Put("animation_mode", w.animation_mode);
    out.Put("animation_period_ms", w.animation_period_ms);
    out.Put("animation_reverse", JsonSwitch(w.animation_reverse));
    out.Put("animation_always", JsonSwitch(w.animation_always));

    out.Put("input_enabled", JsonSwitch(w.input_enabled));
    out.Put("input_keypad", JsonSwitch(w.input_keypad));
    out.Put("state_display", JsonSwitch(w.state_display));
    out.Put("background_transparent", JsonSwitch(w.background_transparent));
    out.Put("integer_digits", w.integer_digits);
    out.Put("decimal_digits", w.decimal_digits);
    out.Put("font_family", w.font_family);
    out.Put("font_size", FileFloat{w.font_size});
    out.Put("border_width", FileFloat{w.border_width});
    out.Put("corner_radius", FileFloat{w.corner_radius});
    out.Put("alarm_header_font_size", FileFloat{w.alarm_header_font_size});
    out.Put("alarm_item_font_size", FileFloat{w.alarm_item_font_size});
    out.Put("alarm_header_color", JsonColor(w.alarm_header_color));
    out.Put("alarm_item_color", JsonColor(w.alarm_item_color));

    out.Put("x", FileFloat{w.x});
    out.Put("y", FileFloat{w.y});
    out.Put("width", FileFloat{w.width});
    out.Put("height", FileFloat{w.height});
    out.Put("foreground", JsonColor(w.foreground));
    out.Put("follow_theme", JsonSwitch(w.follow_theme));
    out.Put("background", JsonColor(w.background));
    out.Put("on_background", JsonColor(w.on_background));
    out.Put("off_background", JsonColor(w.off_background));
    out.Put("state_mode", w.state_mode);

    out.Put("button_action", w.button_action);
    out.Put("target_page_id", w.target_page_id);
    out.Put("click_action", w.click_action);
    out.Put("click_tag_id", w.click_tag_id);
    out.Put("click_value", JsonDouble(w.click_value));
    out.Put("click_page_id", w.click_page_id);
    out.Put("click_alarm_id", w.click_alarm_id);
    out.Put("click_macro_id", w.click_macro_id);

    out.Put("component_source", w.component_source);
    out.Put("component_instance_id", w.component_instance_id);
    out.Put("component_slot", w.component_slot);
    out.Put("component_appearance_overrides", w.component_appearance_overrides);

    // All sixteen states, whatever state_count says.
    out.Put("state_count", w.state_count);
    // ReadStates looks for these same colour keys, so the two names passed here have to match it.
    WriteStates(out, w.state_texts, w.state_foregrounds, w.state_backgrounds, "foreground", "background");

    // The parts of custom_path are spread over four keys of the widget itself and not nested in
    // one object; ReadPath collects them again under the same names.
    out.Put("path_closed", JsonSwitch(w.custom_path.closed));
    WritePoints(out, "path_points", w.custom_path.points);
    WritePathCurves(out, "path_curves", w.custom_path);
    WritePathHoles(out, "path_holes", w.custom_path);

    out.Put("minimum", JsonDouble(w.minimum));
    out.Put("maximum", JsonDouble(w.maximum));
    out.Put("locked", JsonSwitch(w.locked));
    out.Put("required_role", w.required_role);
}

template <typename Object>
void WriteRecord(Object& out, const HmiAlarmRule& a) {
    out.Put("id", a.id);
    out.Put("enabled", JsonSwitch(a.enabled));
    out.Put("group", a.group);
    out.Put("severity", a.severity);
    out.Put("tag_id", a.tag_id);
    out.Put("bit_alarm", JsonSwitch(a.bit_alarm));
    out.Put("bit_index", a.bit_index);
    out.Put("trigger_value", a.trigger_value);
    out.Put("compare_operator", a.compare_operator);
    out.Put("compare_source", a.compare_source);
    out.Put("compare_constant", JsonDouble(a.compare_constant));
    out.Put("compare_tag_id", a.compare_tag_id);
    out.Put("content", a.content);
    out.Put("content_color", JsonColor(a.content_color));
    WriteShortBinding(out, "on_raised_", a.on_raised);
    WriteShortBinding(out, "on_recovered_", a.on_recovered);
    out.Put("count", a.count);
    out.Put("last_time", a.last_time);
}

template <typename Object>
void WriteRecord(Object& out, const HmiVisualMaster& m) {
    // Apart from id and name, everything comes from the appearance. Several keys are shorter than
    // their widget counterparts, such as "angle" for "vector_angle" and "points" for
    // "path_points", so the two lists cannot be swapped for each other.
    const HmiMasterAppearance& a = m.appearance;
    out.Put("id", m.id);
    out.Put("name", m.name);
    out.Put("symbol", a.symbol);
    out.Put("angle", FileFloat{a.angle});
    out.Put("stroke", FileFloat{a.stroke});
    out.Put("fill", JsonSwitch(a.fill));
    out.Put("aspect", JsonSwitch(a.aspect));
    out.Put("flip_x", JsonSwitch(a.flip_x));
    out.Put("flip_y", JsonSwitch(a.flip_y));
    out.Put("state_color", JsonSwitch(a.state_color));
    out.Put("follow_theme", JsonSwitch(a.follow_theme));
    out.Put("foreground", JsonColor(a.foreground));
    out.Put("background", JsonColor(a.background));
    out.Put("state_mode", a.state_mode);
    out.Put("state_count", a.state_count);
    out.Put("animation_mode", a.animation_mode);
    out.Put("animation_period_ms", a.animation_period_ms);
    out.Put("animation_always", JsonSwitch(a.animation_always));
    out.Put("animation_reverse", JsonSwitch(a.animation_reverse));
    WriteStates(out, a.state_texts, a.state_foregrounds, a.state_backgrounds, "fg", "bg");
    out.Put("closed", JsonSwitch(a.path.closed));
    WritePoints(out, "points", a.path.points);
    WritePathCurves(out, "curves", a.path);
    WritePathHoles(out, "holes", a.path);
}

template <typename Record>
ordered_json ToValues(const Record& record, std::size_t keys) {
    // `keys` sizes the outer object only; lists inside the record give their own count to Objects.
    ValueObject out(keys);
    WriteRecord(out, record);
    return out.Take();
}

template <typename Record>
std::size_t Bound(const Record& record, bool upper) {
    // Counting starts from zero for each call, so the result covers one record alone, without any
    // comma or bracket that a surrounding list would need.
    std::size_t bytes = 0;
    BoundObject out(bytes, upper);
    WriteRecord(out, record);
    return bytes;
}

template <typename Record>
void ToText(std::string& text, const Record& record) {
    // Appends behind whatever `text` already holds and puts no separator between records, so a
    // caller that writes several in a row has to add the commas itself.
    TextObject out(text);
    WriteRecord(out, record);
    out.End();
}

}  // namespace

// The numbers are room to reserve, chosen at or above the count of top-level keys: a tag puts 28
// keys into room for 32, a localized text exactly 4. After adding keys, raise a number that has
// become too small, or the object regrows while it is filled.
ordered_json DeviceToJson(const HmiDevice& record) { return ToValues(record, 64); }
ordered_json TagToJson(const HmiTag& record) { return ToValues(record, 32); }
ordered_json PageToJson(const HmiPage& record) { return ToValues(record, 32); }
ordered_json LocalizedTextToJson(const HmiLocalizedText& record) { return ToValues(record, 4); }
ordered_json MacroToJson(const HmiMacro& record) { return ToValues(record, 8); }
ordered_json WidgetToJson(const HmiWidget& record) { return ToValues(record, 160); }
ordered_json AlarmRuleToJson(const HmiAlarmRule& record) { return ToValues(record, 32); }
ordered_json VisualMasterToJson(const HmiVisualMaster& record) { return ToValues(record, 64); }

// The string grows as needed; a caller that wants to avoid regrowth can reserve
// RecordTextBytesAtMost for the record beforehand.
void AppendRecordText(std::string& text, const HmiDevice& record) { ToText(text, record); }
void AppendRecordText(std::string& text, const HmiTag& record) { ToText(text, record); }
void AppendRecordText(std::string& text, const HmiPage& record) { ToText(text, record); }
void AppendRecordText(std::string& text, const HmiWidget& record) { ToText(text, record); }
void AppendRecordText(std::string& text, const HmiAlarmRule& record) { ToText(text, record); }

// Walks the record once through the same WriteRecord as the text. A localized text with id 1, key
// "a" and the texts "b" and "c" counts 2 + 6 + 10 + 14 + 14 = 46 bytes.
std::size_t RecordTextBytesAtMost(const HmiDevice& record) { return Bound(record, true); }
std::size_t RecordTextBytesAtMost(const HmiTag& record) { return Bound(record, true); }
std::size_t RecordTextBytesAtMost(const HmiPage& record) { return Bound(record, true); }
std::size_t RecordTextBytesAtMost(const HmiWidget& record) { return Bound(record, true); }
std::size_t RecordTextBytesAtMost(const HmiAlarmRule& record) { return Bound(record, true); }
std::size_t RecordTextBytesAtMost(const HmiLocalizedText& record) { return Bound(record, true); }
std::size_t RecordTextBytesAtMost(const HmiVisualMaster& record) { return Bound(record, true); }
std::size_t RecordTextBytesAtMost(const HmiMacro& record) { return Bound(record, true); }
// The same walk with the shortest text for fractions. For a record whose numbers are all whole,
// both bounds give the same, exact length; they drift apart with each fraction in it.
std::size_t RecordTextBytesAtLeast(const HmiDevice& record) { return Bound(record, false); }
std::size_t RecordTextBytesAtLeast(const HmiTag& record) { return Bound(record, false); }
std::size_t RecordTextBytesAtLeast(const HmiAlarmRule& record) { return Bound(record, false); }
std::size_t RecordTextBytesAtLeast(const HmiMacro& record) { return Bound(record, false); }
