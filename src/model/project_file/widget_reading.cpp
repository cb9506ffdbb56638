/*
 * Reads widgets from parsed project nodes, checks or clamps their fields, and afterwards mends the
 * links between widgets, pages and tags. ReadWidgets makes a default HmiWidget for each record,
 * lets ReadWidget fill it in a fixed order and appends it when no stop message comes back.
 * Unusable path data is returned as such a message and ends up in `error`; the other values
 * refused here go to Fail. RepairWidgets works across the finished list and needs the pages too,
 * so both have to be read before it runs.
 */
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "model/project_file/block_readers.h"
#include "model/project_file/reading_support.h"
#include "model/project_file/record_readers.h"
#include "model/project_io/project_file_limits.h"

using project_reading::Fail;
using project_reading::ForEachRecord;
using project_reading::RaiseCounter;

namespace {

constexpr std::size_t kMaxComponentSource = 96;

bool IsClockFormat(const std::string& format) {
    // Accepts 1 to kMaxClockFormat bytes of printable ASCII, 0x20 to 0x7e. Control characters
    // fail, and so does any non-ASCII letter, whose UTF-8 bytes are all 0x80 or above.
    return !format.empty() && format.size() <= kMaxClockFormat && std::all_of(format.begin(), format.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte <= 0x7e;
    });
}

void ReadCondition(const FileNode& n, const std::string& prefix, bool& enabled, int& tag_id, int& op, double& value,
                   bool& invert) {
    // The prefix has no trailing underscore, as in WriteCondition: "display_condition" reads
    // display_condition_enabled and its four companions.
    ReadIfPresent(n[prefix + "_enabled"], enabled);
    ReadIfPresent(n[prefix + "_tag_id"], tag_id);
    ReadIfPresent(n[prefix + "_operator"], op);
    ReadIfPresent(n[prefix + "_value"], value);
    ReadIfPresent(n[prefix + "_invert"], invert);
}

void CheckCondition(int tag_id, int op, double value) {
    // Does not look at the enabled flag, so a switched-off condition with operator 5 or a NaN
    // value is refused as well.
    if (tag_id < 0 || op < 0 || op > 4 || !std::isfinite(value)) Fail("widget condition invalid");
}

// A stored colour of 0, or none, keeps the default.
void ReadNonZeroColor(const FileNode& node, std::uint32_t& field) {
    // Reading into a local first keeps a stored 0 from overwriting the colour that `field` already
    // has.
    std::uint32_t colour = 0;
    ReadAlways(node, colour);
    if (colour != 0) field = colour;
}

void ReadClamped(const FileNode& node, int& field, int low, int high) {
    ReadIfPresent(node, field);
    // The clamp also covers the value `field` had before the call. With limits 0 and 2, a stored 7
    // becomes 2 and a stored -1 becomes 0, so an odd number does not stop the load.
    field = std::clamp(field, low, high);
}

// Returns the stop message, or nullptr.
const char* ReadPath(const FileNode& n, HmiWidget& w) {
    ReadIfPresent(n["path_closed"], w.custom_path.closed);
    const FileNode points = n["path_points"];
    // Without any points the widget keeps those it already has, and reading goes on with curves
    // and holes.
    if (!points.empty()) {
        if (!points.IsSeq() || points.size() > HmiCustomPath::kMaxPoints) {
            return "路径节点格式无效或超过128点";
        }
        // Points gather in a local list and replace the widget's own only when all of them could
        // be read.
        std::vector<HmiPathPoint> read;
        for (std::size_t i = 0; i < points.size(); ++i) {
            HmiPathPoint point;
            if (!ReadPathPoint(points.at(i), point)) return "路径节点缺少X/Y坐标";
            read.push_back(point);
        }
        w.custom_path.points = std::move(read);
    }
    // Both readers get the path with its new points already in place, so this call has to stay
    // behind the block above.
    if (!ReadPathCurves(n["path_curves"], w.custom_path) || !ReadPathHoles(n["path_holes"], w.custom_path)) {
        return "路径曲线或孔洞无效，原工程未替换";
    }
    return nullptr;
}

void ReadStates(const FileNode& n, HmiWidget& w) {
    const FileNode states = n["states"];
    if (!states.empty() && !states.IsSeq()) Fail("states is not a sequence");
    // Without a list of states, the first two slots are built from the widget's off and on
    // colours: slot 0 is off, slot 1 is on. This needs off_background and on_background to be read
    // already. An empty list takes this way too, and the foregrounds stay as they are.
    if (states.size() == 0) {
        w.state_texts[0] = "关闭";
        w.state_backgrounds[0] = w.off_background;
        w.state_texts[1] = "打开";
        w.state_backgrounds[1] = w.on_background;
        return;
    }
    // Entries beyond the last slot are ignored without being checked: with 16 slots, a list of 20
    // has its last four skipped. A shorter list leaves the remaining slots at their defaults.
    const std::size_t used = std::min<std::size_t>(states.size(), kHmiStateSlots);
    for (std::size_t i = 0; i < used; ++i) {
        const FileNode s = states.at(i);
        if (!s.IsMap()) Fail("state is not a map");
        ReadAlways(s["text"], w.state_texts[i]);
        ReadNonZeroColor(s["foreground"], w.state_foregrounds[i]);
        ReadNonZeroColor(s["background"], w.state_backgrounds[i]);
    }
}

// Returns the stop message, or nullptr when the widget was read.
const char* ReadWidget(const FileNode& n, HmiWidget& w, WidgetReadCounters& counters) {
    ReadAlways(n["id"], w.id);
    ReadAlways(n["page_id"], w.page_id);
    ReadAlways(n["type"], w.type);
    ReadAlways(n["name"], w.name);
    ReadAlways(n["text"], w.text);
    ReadIfPresent(n["clock_format"], w.clock_format);
    // The check runs even if the key is missing, so the default format of HmiWidget has to pass it
    // too.
    if (!IsClockFormat(w.clock_format)) Fail("clock format invalid");
    ReadIfPresent(n["text_resource_id"], w.text_resource_id);
    if (w.text_resource_id < 0) Fail("text resource id invalid");
    ReadCondition(n, "display_condition", w.display_condition_enabled, w.display_condition_tag_id,
                  w.display_condition_operator, w.display_condition_value, w.display_condition_invert);
    ReadCondition(n, "interaction_condition", w.interaction_condition_enabled, w.interaction_condition_tag_id,
                  w.interaction_condition_operator, w.interaction_condition_value, w.interaction_condition_invert);
    // Both conditions are read before either is checked; a failing one goes to Fail, not back as a
    // stop message.
    CheckCondition(w.display_condition_tag_id, w.display_condition_operator, w.display_condition_value);
    CheckCondition(w.interaction_condition_tag_id, w.interaction_condition_operator, w.interaction_condition_value);

    ReadAlways(n["tag_id"], w.tag_id);
    ReadAlways(n["write_tag_id"], w.write_tag_id);
    ReadAlways(n["direct_address"], w.direct_address);
    ReadAlways(n["same_rw"], w.same_rw);
    ReadAlways(n["access_mode"], w.access_mode);
    ReadAlways(n["read_device"], w.read_device);
    ReadAlways(n["read_area"], w.read_area);
    ReadAlways(n["read_address"], w.read_address);
    ReadAlways(n["write_device"], w.write_device);
    ReadAlways(n["write_area"], w.write_area);
    ReadAlways(n["write_address"], w.write_address);
    ReadAlways(n["direct_type"], w.direct_type);
    // The range starts at -1 here and not at 0, so a stored -1 is kept.
    ReadClamped(n["direct_word_order"], w.direct_word_order, -1, 3);

    ReadIfPresent(n["vision_source"], w.vision_source);
    ReadIfPresent(n["vision_flow_id"], w.vision_flow_id);
    ReadIfPresent(n["vision_node_id"], w.vision_node_id);
    ReadClamped(n["vision_run_display"], w.vision_run_display, 0, 2);
    ReadIfPresent(n["vision_start_text"], w.vision_start_text);
    ReadIfPresent(n["vision_stop_text"], w.vision_stop_text);
    ReadIfPresent(n["vision_start_text_resource_id"], w.vision_start_text_resource_id);
    ReadIfPresent(n["vision_stop_text_resource_id"], w.vision_stop_text_resource_id);
    if (w.vision_start_text_resource_id < 0 || w.vision_stop_text_resource_id < 0) {
        Fail("vision text resource id invalid");
    }

    ReadAlways(n["style"], w.style);
    ReadClamped(n["button_face_style"], w.button_face_style, 0, 27);
    ReadClamped(n["lamp_face_style"], w.lamp_face_style, 0, 19);
    ReadClamped(n["data_face_style"], w.data_face_style, 0, 27);
    ReadClamped(n["meter_face_style"], w.meter_face_style, 0, 27);
    ReadClamped(n["alarm_face_style"], w.alarm_face_style, 0, 19);
    ReadClamped(n["text_align"], w.text_align, 0, 2);
    ReadIfPresent(n["group_id"], w.group_id);
    // Raised as soon as the id is read. A widget refused further down may therefore already have
    // moved the counter.
    RaiseCounter(counters.next_group_id, w.group_id);

    ReadAlways(n["image_path"], w.image_path);
    ReadIfPresent(n["vector_symbol"], w.vector_symbol);
    ReadIfPresent(n["vector_angle"], w.vector_angle);
    ReadIfPresent(n["vector_stroke"], w.vector_stroke);
    const FileNode dashes = n["vector_dash_pattern"];
    // A missing or empty list keeps the present pattern. Otherwise the old dashes are cleared
    // first, so that stored and default dashes do not end up in one pattern.
    if (!dashes.empty()) {
        if (!dashes.IsSeq()) Fail("dash pattern is not a sequence");
        w.vector_dash_pattern.clear();
        for (std::size_t i = 0; i < dashes.size(); ++i) {
            w.vector_dash_pattern.push_back(dashes.at(i).ToFloat());
        }
    }
    ReadIfPresent(n["vector_dash_offset"], w.vector_dash_offset);
    ReadIfPresent(n["vector_fill"], w.vector_fill);
    ReadIfPresent(n["vector_aspect"], w.vector_aspect);
    ReadIfPresent(n["vector_flip_x"], w.vector_flip_x);
    ReadIfPresent(n["vector_flip_y"], w.vector_flip_y);
    ReadIfPresent(n["vector_state_color"], w.vector_state_color);
    ReadIfPresent(n["animation_mode"], w.animation_mode);
    ReadIfPresent(n["animation_period_ms"], w.animation_period_ms);
    ReadIfPresent(n["animation_reverse"], w.animation_reverse);
    ReadIfPresent(n["animation_always"], w.animation_always);
    ReadIfPresent(n["vector_master_id"], w.vector_master_id);
    // The one place where a message is returned; it leaves the widget half filled, and ReadWidgets
    // then drops it.
    if (const char* stop = ReadPath(n, w)) return stop;

    ReadClamped(n["image_mode"], w.image_mode, 0, 2);
    ReadAlways(n["show_unit"], w.show_unit);
    ReadAlways(n["unit"], w.unit);
    ReadAlways(n["input_enabled"], w.input_enabled);
    ReadIfPresent(n["input_keypad"], w.input_keypad);
    ReadAlways(n["state_display"], w.state_display);
    ReadAlways(n["background_transparent"], w.background_transparent);
    ReadAlways(n["integer_digits"], w.integer_digits);
    // Zero or less is replaced by 6 and not clamped to the nearest limit, unlike decimal_digits,
    // where 0 is a valid value.
    if (w.integer_digits <= 0) w.integer_digits = 6;
    ReadAlways(n["decimal_digits"], w.decimal_digits);
    w.decimal_digits = std::clamp(w.decimal_digits, 0, 9);
    // The numeric input kind is now a numeric display that accepts input.
    if (w.type == kHmiWidgetNumericInput) {
        w.type = kHmiWidgetNumericDisplay;
        w.input_enabled = true;
    }
    ReadAlways(n["font_family"], w.font_family);
    ReadAlways(n["font_size"], w.font_size);
    ReadAlways(n["border_width"], w.border_width);
    ReadAlways(n["corner_radius"], w.corner_radius);
    ReadIfPresent(n["alarm_header_font_size"], w.alarm_header_font_size);
    ReadIfPresent(n["alarm_item_font_size"], w.alarm_item_font_size);
    ReadIfPresent(n["alarm_header_color"], w.alarm_header_color);
    ReadIfPresent(n["alarm_item_color"], w.alarm_item_color);
    ReadAlways(n["x"], w.x);
    ReadAlways(n["y"], w.y);
    ReadAlways(n["width"], w.width);
    ReadAlways(n["height"], w.height);
    ReadAlways(n["foreground"], w.foreground);
    // Set before the optional read, so a record without the key does not follow the theme,
    // whatever a new HmiWidget starts with.
    w.follow_theme = false;
    ReadIfPresent(n["follow_theme"], w.follow_theme);
    ReadAlways(n["background"], w.background);
    ReadNonZeroColor(n["on_background"], w.on_background);
    ReadNonZeroColor(n["off_background"], w.off_background);
    ReadAlways(n["state_mode"], w.state_mode);
    ReadIfPresent(n["button_action"], w.button_action);
    ReadIfPresent(n["target_page_id"], w.target_page_id);
    ReadIfPresent(n["click_action"], w.click_action);
    ReadIfPresent(n["click_tag_id"], w.click_tag_id);
    ReadIfPresent(n["click_value"], w.click_value);
    ReadIfPresent(n["click_page_id"], w.click_page_id);
    ReadIfPresent(n["click_alarm_id"], w.click_alarm_id);
    ReadIfPresent(n["click_macro_id"], w.click_macro_id);
    ReadIfPresent(n["component_source"], w.component_source);
    ReadIfPresent(n["component_instance_id"], w.component_instance_id);
    ReadIfPresent(n["component_slot"], w.component_slot);
    ReadIfPresent(n["component_appearance_overrides"], w.component_appearance_overrides);
    if (w.component_appearance_overrides < 0) Fail("appearance overrides invalid");

    if (w.button_action < 0 || w.button_action > 6 || w.target_page_id < 0) {
        Fail("button action invalid");
    }
    // -1 is a valid action here, while the ids must be 0 or more. These values are refused and not
    // clamped, in contrast to the face styles above.
    if (w.click_action < -1 || w.click_action > 11 || w.click_tag_id < 0 || w.click_page_id < 0 ||
        w.click_alarm_id < 0 || w.click_macro_id < 0 || !std::isfinite(w.click_value)) {
        Fail("click action invalid");
    }
    // Runs before the branch on component_source, so a value outside these ranges is refused even
    // in a widget without a source, where it would be reset right after.
    if (w.component_source.size() > kMaxComponentSource || w.component_instance_id < 0 || w.component_slot < -1 ||
        w.component_appearance_overrides > 31) {
        Fail("component link invalid");
    }
    // A linked widget needs an instance id from 1 and a slot from 0. Without a source the three
    // link fields are reset, so an instance id of 5 left in such a record becomes 0 and does not
    // raise the counter.
    if (!w.component_source.empty()) {
        if (w.component_instance_id < 1 || w.component_slot < 0) Fail("component instance invalid");
        RaiseCounter(counters.next_component_instance_id, w.component_instance_id);
    } else {
        w.component_instance_id = 0;
        w.component_slot = -1;
        w.component_appearance_overrides = 0;
    }

    ReadAlways(n["state_count"], w.state_count);
    w.state_mode = std::clamp(w.state_mode, 0, 1);
    // Between 2 and kHmiStateSlots: a stored 0 or 1 becomes 2. ReadStates does not depend on this
    // number and fills slots beyond it as well.
    w.state_count = std::clamp(w.state_count, 2, kHmiStateSlots);
    ReadStates(n, w);
    ReadAlways(n["minimum"], w.minimum);
    ReadAlways(n["maximum"], w.maximum);
    ReadAlways(n["locked"], w.locked);
    ReadIfPresent(n["required_role"], w.required_role);
    // Also tests the default when the key is missing, so that has to lie within 1 to 3.
    if (w.required_role < 1 || w.required_role > 3) Fail("widget role out of range");
    return nullptr;
}

}  // namespace

bool ReadWidgets(const FileNode& node, std::vector<HmiWidget>& widgets, WidgetReadCounters& counters,
                 std::string& error) {
    project_reading::ReserveMore(widgets, node.size());
    return ForEachRecord(node, [&](const FileNode& element) {
        HmiWidget widget;
        // Widgets accepted earlier stay in the list when this one stops, so undoing a partial load
        // is left to the caller.
        if (const char* stop = ReadWidget(element, widget, counters)) {
            error = stop;
            return false;
        }
        widgets.push_back(std::move(widget));
        return true;
    });
}

void RepairWidgets(std::vector<HmiWidget>& widgets, const std::vector<HmiPage>& pages, int& current_page_id) {
    std::unordered_set<int> page_ids;
    for (const HmiPage& page : pages) page_ids.insert(page.id);
    // Settled before the loop, because the loop sends stray widgets to this page. With pages 3 and
    // 5 and a current page of 9, the current page becomes 3. Without any pages it stays as it is.
    if (!pages.empty() && page_ids.count(current_page_id) == 0) current_page_id = pages.front().id;
    std::unordered_set<int> direct_tags;
    for (HmiWidget& w : widgets) {
        // A widget whose page does not exist is moved to the current page instead of being
        // deleted.
        if (page_ids.count(w.page_id) == 0) w.page_id = current_page_id;
        // A tag id of 0 means no binding here; without this test, the second unbound widget would
        // count as a duplicate.
        if (!w.direct_address || w.tag_id == 0) continue;
        // A direct-address tag belongs to one widget; later widgets lose the shared binding.
        if (!direct_tags.insert(w.tag_id).second) {
            // insert reports false if an earlier widget already holds the tag, so list order
            // decides who keeps it. If two direct-address widgets use tag 12, the second gets 0.
            // Its write tag is cleared only when same_rw ties it to the read tag; a separate write
            // tag stays.
            w.tag_id = 0;
            if (w.same_rw) w.write_tag_id = 0;
        }
    }
}
