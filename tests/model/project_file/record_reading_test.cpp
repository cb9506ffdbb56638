/*
 * Feeds small JSON fragments to the project readers and checks the records, counters and messages
 * that come out. Helpers wrap a fragment in an object with one array member, parse it and pass
 * that member to the reader. Two kinds of failure are kept apart: a read that returns false with a
 * message about the field, and an exception for other bad input. The cases also pin what a missing
 * key does, since some fields fall to zero or empty while others keep the record's default. The
 * repair step that reconciles widgets, pages and the current page is tested on records built in
 * memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_support.h"
#include "model/project_file/record_readers.h"

namespace {

// Several records can be passed in one fragment, separated by commas. Records read before a stop
// are returned together with the message, error is set to empty on success, and exceptions pass
// through to the caller.
std::vector<HmiDevice> Devices(const std::string& json, std::string* error = nullptr) {
    const ParsedDocument doc("{\"devices\": [" + json + "]}");
    std::vector<HmiDevice> devices;
    std::string message;
    const bool ok = ReadDevices(doc["devices"], devices, message);
    if (error != nullptr) *error = ok ? "" : message;
    return devices;
}

// Gives an empty string when the read succeeds, so accepted and refused input can be compared in
// the same way.
std::string DeviceStop(const std::string& json) {
    std::string error;
    Devices(json, &error);
    return error;
}

// Without counters from the caller a local set takes the updates, so a test passes its own just
// when the next-id values matter.
std::vector<HmiWidget> Widgets(const std::string& json, std::string* error = nullptr,
                               WidgetReadCounters* counters = nullptr) {
    const ParsedDocument doc("{\"widgets\": [" + json + "]}");
    std::vector<HmiWidget> widgets;
    WidgetReadCounters local;
    std::string message;
    const bool ok = ReadWidgets(doc["widgets"], widgets, counters ? *counters : local, message);
    if (error != nullptr) *error = ok ? "" : message;
    return widgets;
}

// For input that has to read without a message. The fallback to a default widget matters because
// EXPECT_EQ does not stop the test, and front() on an empty vector would be undefined behaviour.
HmiWidget Widget(const std::string& json) {
    std::string error;
    const auto widgets = Widgets(json, &error);
    EXPECT_EQ(error, "");
    return widgets.empty() ? HmiWidget{} : widgets.front();
}

std::vector<HmiPage> Pages(const std::string& json) {
    const ParsedDocument doc("{\"pages\": [" + json + "]}");
    std::vector<HmiPage> pages;
    ReadPages(doc["pages"], pages);
    return pages;
}

TEST(DeviceReading, AlwaysKeysLoseTheirDefaultsWhenAbsent) {
    // at(0) throws if no device was read, which ends the test with an error instead of reading
    // past the end. The first checks are fields that get false, empty or zero when their key is
    // missing.
    const HmiDevice d = Devices("{}").at(0);
    EXPECT_FALSE(d.enabled) << "a device without \"enabled\" is disabled";
    EXPECT_EQ(d.name, "");
    EXPECT_EQ(d.host, "");
    EXPECT_EQ(d.tcp_port, 0);
    EXPECT_EQ(d.serial_port, "");
    EXPECT_EQ(d.baud, 0);
    // Read when present: defaults stay.
    EXPECT_EQ(d.opc_application_uri, "urn:varodir:hmi");
    EXPECT_EQ(d.s7_slot, 1);
    EXPECT_EQ(d.on_online.required_role, 1);
}

TEST(DeviceReading, StopsWithTheFieldMessages) {
    // The 129, 81 and 32769 character strings exceed length limits. The upper-case fingerprint is
    // refused although the same digits in lower case survive the round-trip test. Messages belong
    // to a group of fields, so model and firmware share one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"model": "a\nb"})", "PLC型号或固件版本无效"},
        {"{\"firmware\": \"" + std::string(129, 'f') + "\"}", "PLC型号或固件版本无效"},
        {R"({"vendor_options": [{"key": "", "value": "v"}]})", "厂商参数无效"},
        {"{\"vendor_options\": [{\"key\": \"" + std::string(81, 'k') + "\"}]}", "厂商参数无效"},
        {R"({"field_write_validated": 2})", "现场写入验收状态无效"},
        {R"({"field_validation_record": "short"})", "现场写入验收记录须为8～512个可打印字符"},
        {R"({"field_validation_fingerprint": "0123456789ABCDEF"})", "现场写入验收配置指纹无效"},
        {R"({"field_validation_machine_proof": "abc"})", "现场写入验收本机凭据无效"},
        {R"({"opc_security_mode": 2})", "OPC UA安全配置无效"},
        {"{\"opc_password_protected\": \"" + std::string(32769, 'a') + "\"}", "OPC UA安全配置无效"},
    };
    for (const auto& [json, message] : cases) {
        // The cut keeps failure output readable, as one case is more than 32000 characters long.
        EXPECT_EQ(DeviceStop(json), message) << json.substr(0, 60);
    }
    // The counterpart of the table: a filled key and security mode 1 are accepted, so the refusals
    // above come from the values and not from the keys being present.
    EXPECT_EQ(DeviceStop(R"({"vendor_options": [{"key": "k", "value": "v"}], "opc_security_mode": 1})"), "");
}

// The third record is the number 5, which throws when it is read. Getting the message of the
// second record instead shows that the reader never reached the third, and the size of 1 shows
// that the refused record is not added.
TEST(DeviceReading, FirstStopEndsTheReadBeforeLaterRecords) {
    std::string error;
    const auto devices = Devices(R"({"id": 1}, {"id": 2, "model": "\u0001"}, 5)", &error);
    EXPECT_EQ(error, "PLC型号或固件版本无效");
    EXPECT_EQ(devices.size(), 1u);
}

TEST(DeviceReading, BindingOutOfRangeIsAGenericFailure) {
    // Out-of-range events throw instead of returning false with a message. Action 11 is too high
    // for a device event, although a widget's click_action may be 11.
    EXPECT_ANY_THROW(Devices(R"({"on_online_action": 11})"));
    EXPECT_ANY_THROW(Devices(R"({"on_offline_required_role": 0})"));
    EXPECT_ANY_THROW(Devices("5"));
    // An object in place of the array is refused too. It is parsed by hand because the helper
    // always adds the brackets.
    const ParsedDocument doc(R"({"devices": {"id": 1}})");
    std::vector<HmiDevice> devices;
    std::string error;
    EXPECT_ANY_THROW(ReadDevices(doc["devices"], devices, error));
}

TEST(TagReading, ModesAndChangeEventChecks) {
    // Neither record states whether its value is valid. The tag with source 3 starts out invalid
    // and waiting for its first read, while the tag without a source is valid at once.
    const ParsedDocument doc(R"({"tags": [{"id": 3, "source": 3}, {"id": 4, "scale": 2}]})");
    std::vector<HmiTag> tags;
    std::string error;
    ASSERT_TRUE(ReadTags(doc["tags"], tags, error));
    EXPECT_FALSE(tags[0].writable) << "a tag without \"writable\" is read-only";
    EXPECT_EQ(tags[0].scale, 0.0) << "a tag without \"scale\" gets scale 0";
    EXPECT_EQ(tags[0].address, "");
    EXPECT_EQ(tags[0].string_registers, 16);
    EXPECT_TRUE(tags[0].string_null_terminated);
    EXPECT_EQ(tags[0].opc_array_index, -1);
    EXPECT_FALSE(tags[0].valid);
    EXPECT_EQ(tags[0].status, "等待首次读取");
    EXPECT_TRUE(tags[1].valid);
    EXPECT_EQ(tags[1].scale, 2.0);

    // Each entry breaks one field of the change event and leaves the rest out, so that field alone
    // causes the refusal. All of them give the same message.
    for (const char* bad : {R"({"on_change_action": 11})", R"({"on_change_required_role": 4})",
                            R"({"on_change_delta": -0.5})", R"({"on_change_tag_id": -1})"}) {
        const ParsedDocument bad_doc(std::string("{\"tags\": [") + bad + "]}");
        std::vector<HmiTag> read;
        std::string message;
        EXPECT_FALSE(ReadTags(bad_doc["tags"], read, message)) << bad;
        EXPECT_EQ(message, "变量值变化事件参数无效") << bad;
    }
}

TEST(PageReading, ThemeClampsAndDefaultPage) {
    // Page sizes are clamped and not refused: width 100 becomes 320, height 20000 becomes 16384
    // and image mode 7 becomes 2. A missing width gives 1280, not the lower bound. follow_theme
    // may be a number, with 1 read as true.
    const auto pages = Pages(R"({"id": 0}, {"id": 2, "follow_theme": 1, "design_width": 100,
                              "design_height": 20000, "background_image_mode": 7})");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_FALSE(pages[0].follow_theme);
    EXPECT_EQ(pages[0].design_width, 1280.0f);
    EXPECT_EQ(pages[0].name, "");
    EXPECT_EQ(pages[0].border_color, 0u);
    EXPECT_TRUE(pages[1].follow_theme);
    EXPECT_EQ(pages[1].design_width, 320.0f);
    EXPECT_EQ(pages[1].design_height, 16384.0f);
    EXPECT_EQ(pages[1].background_image_mode, 2);

    // With no "pages" key the reader still supplies one page, equal to a default HmiPage, so the
    // list does not end up empty.
    const ParsedDocument none("{}");
    std::vector<HmiPage> defaults;
    ReadPages(none["pages"], defaults);
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_TRUE(defaults[0] == HmiPage{});

    // A page cannot be common and popup at once. This throws, as do a role or an action out of
    // range, because there is no nearest value to clamp to that would keep the meaning.
    EXPECT_ANY_THROW(Pages(R"({"common": 1, "popup": 1})"));
    EXPECT_ANY_THROW(Pages(R"({"required_role": 0})"));
    EXPECT_ANY_THROW(Pages(R"({"on_enter_action": 11})"));
    // Action 10 is the highest one accepted for a page event, and the missing role becomes 1, not
    // the 0 that is refused when given.
    EXPECT_EQ(Pages(R"({"on_enter_action": 10})")[0].on_enter.required_role, 1);
}

TEST(FavoriteColors, StandardColoursPaletteAndCut) {
    // Without the key the reader gives six standard colours, at 0 to 5. Normalizing then fills up
    // to 20 from the start of the palette, so index 6 is entry 0 and index 19 is entry 19 - 6 =
    // 13.
    const ParsedDocument absent("{}");
    auto colors = ReadFavoriteColors(absent["favorite_colors"]);
    NormalizeFavoriteColors(colors);
    ASSERT_EQ(colors.size(), 20u);
    EXPECT_EQ(colors[0], 0xffffffffu);
    EXPECT_EQ(colors[5], 0xffe74c3cu);
    EXPECT_EQ(colors[6], 0xff8e44adu);
    EXPECT_EQ(colors[19], 0xffffffffu) << "palette entry 13";

    // Colours are stored as signed 32-bit numbers, so -1 is 0xffffffff. A stored 0 keeps its
    // place, which is why 255 is still at index 2. Padding starts at index 3, so index 16 is entry
    // 13, index 17 wraps to entry 0 and index 19 is entry 2.
    const ParsedDocument three(R"({"favorite_colors": [-1, 0, 255]})");
    colors = ReadFavoriteColors(three["favorite_colors"]);
    NormalizeFavoriteColors(colors);
    ASSERT_EQ(colors.size(), 20u);
    EXPECT_EQ(colors[2], 255u);
    EXPECT_EQ(colors[3], 0xff8e44adu);
    EXPECT_EQ(colors[16], 0xffffffffu) << "palette entry 13";
    EXPECT_EQ(colors[17], 0xff8e44adu) << "palette wraps to entry 0";
    EXPECT_EQ(colors[19], 0xff1abc9cu);

    // Builds [0,1,...,24]. Of the 25 values the first 20 are kept, so the last one left is 19.
    std::string many = "[";
    for (int i = 0; i < 25; ++i) many += std::to_string(i) + (i < 24 ? "," : "]");
    const ParsedDocument cut("{\"favorite_colors\": " + many + "}");
    colors = ReadFavoriteColors(cut["favorite_colors"]);
    NormalizeFavoriteColors(colors);
    ASSERT_EQ(colors.size(), 20u);
    EXPECT_EQ(colors[19], 19u);
}

TEST(RuntimeLanguage, PresentAndClamped) {
    const ParsedDocument doc(R"({"a": 5, "b": -2})");
    // Starts at 1 so that a missing key can be seen to leave the caller's value alone. Values that
    // are present are clamped to 0 and 1: 5 gives 1 and -2 gives 0.
    int language = 1;
    ReadRuntimeLanguage(doc["missing"], language);
    EXPECT_EQ(language, 1);
    ReadRuntimeLanguage(doc["a"], language);
    EXPECT_EQ(language, 1);
    ReadRuntimeLanguage(doc["b"], language);
    EXPECT_EQ(language, 0);
}

TEST(LocalizedTexts, RepeatedKeysOrIdsAndLimitsFail) {
    const auto read = [](const std::string& entries) {
        const ParsedDocument doc("{\"localized_texts\": [" + entries + "]}");
        std::vector<HmiLocalizedText> texts;
        ReadLocalizedTexts(doc["localized_texts"], texts);
        return texts;
    };
    EXPECT_EQ(read(R"({"id": 1, "key": "a"}, {"id": 2, "key": "b"})").size(), 2u);
    // Ids and keys must each be unique on their own, so a repeated key fails with different ids
    // and a repeated id fails with different keys. A refusal is an exception and never a shortened
    // list.
    EXPECT_ANY_THROW(read(R"({"id": 1, "key": "a"}, {"id": 2, "key": "a"})"));
    EXPECT_ANY_THROW(read(R"({"id": 1, "key": "a"}, {"id": 1, "key": "b"})"));
    EXPECT_ANY_THROW(read(R"({"id": 0, "key": "a"})"));
    EXPECT_ANY_THROW(read(R"({"id": 1})"));
    EXPECT_ANY_THROW(read("{\"id\": 1, \"key\": \"" + std::string(97, 'k') + "\"}"));
    EXPECT_ANY_THROW(read("{\"id\": 1, \"key\": \"k\", \"english\": \"" + std::string(4097, 'e') + "\"}"));
}

TEST(RestrictedMacros, DefaultsChecksAndCounter) {
    const auto read = [](const std::string& macros, int& next) {
        const ParsedDocument doc("{\"restricted_macros\": [" + macros + "]}");
        std::vector<HmiMacro> out;
        ReadRestrictedMacros(doc["restricted_macros"], out, next);
        return out;
    };
    // next goes in and comes out: reading id 9 raises it from 1 to 10, so an id handed out later
    // does not collide with a loaded macro. The roles have different defaults, 2 for the macro and
    // 1 for its step.
    int next = 1;
    const auto macros = read(R"({"id": 9, "name": "m", "steps": [{"action": 1}]})", next);
    ASSERT_EQ(macros.size(), 1u);
    EXPECT_EQ(macros[0].required_role, 2);
    EXPECT_TRUE(macros[0].enabled);
    EXPECT_EQ(macros[0].steps[0].required_role, 1);
    EXPECT_EQ(next, 10);

    // Seventeen steps are over the limit. The whole read throws; the surplus is not cut off as it
    // is for favourite colours or widget states.
    std::string seventeen = "[";
    for (int i = 0; i < 17; ++i) seventeen += std::string("{}") + (i < 16 ? "," : "]");
    EXPECT_ANY_THROW(read("{\"id\": 1, \"name\": \"m\", \"steps\": " + seventeen + "}", next));
    EXPECT_ANY_THROW(read(R"({"id": 1, "name": "动作宏1", "steps": [{}]},
                          {"id": 2, "name": "动作宏1", "steps": [{}]})",
                          next));
    EXPECT_ANY_THROW(read(R"({"id": 1, "name": "a", "steps": [{}]},
                          {"id": 1, "name": "b", "steps": [{}]})",
                          next));
    EXPECT_ANY_THROW(read(R"({"id": 1, "name": "a", "steps": []})", next));
    EXPECT_ANY_THROW(read(R"({"id": 1, "name": "a", "required_role": 0, "steps": [{}]})", next));
    // The largest int is refused as an id, since the next id would have to be one higher and no
    // longer fit.
    EXPECT_ANY_THROW(read(R"({"id": 2147483647, "name": "a", "steps": [{}]})", next));
}

TEST(WidgetReading, ConversionsAndClamps) {
    // Style, alignment and digit values out of range are pulled to the nearest bound, such as 40
    // to 27 and -3 to 0. integer_digits differs: 0 becomes 6. Colours are signed, so -16777216 is
    // 0xff000000.
    const HmiWidget w = Widget(R"({"type": 2, "integer_digits": 0, "decimal_digits": 12,
      "button_face_style": 40, "lamp_face_style": -3, "text_align": 5, "direct_word_order": 9,
      "vision_run_display": -1, "image_mode": 3, "state_mode": 4, "state_count": 40,
      "on_background": 0, "off_background": -16777216})");
    EXPECT_EQ(w.type, kHmiWidgetNumericDisplay);
    EXPECT_TRUE(w.input_enabled);
    EXPECT_EQ(w.integer_digits, 6);
    EXPECT_EQ(w.decimal_digits, 9);
    EXPECT_EQ(w.button_face_style, 27);
    EXPECT_EQ(w.lamp_face_style, 0);
    EXPECT_EQ(w.text_align, 2);
    EXPECT_EQ(w.direct_word_order, 3);
    EXPECT_EQ(w.vision_run_display, 0);
    EXPECT_EQ(w.image_mode, 2);
    EXPECT_EQ(w.state_mode, 1);
    EXPECT_EQ(w.state_count, 16);
    EXPECT_EQ(w.on_background, 0xff27ae60u) << "0 keeps the record colour";
    EXPECT_EQ(w.off_background, 0xff000000u);
    // No "states": the two classic states from the on/off colours.
    EXPECT_EQ(w.state_texts[0], "关闭");
    // State 0 takes the off colour and state 1 the on colour, both after conversion, so the 0
    // given for on_background has already been replaced by the record's colour here.
    EXPECT_EQ(w.state_backgrounds[0], 0xff000000u);
    EXPECT_EQ(w.state_backgrounds[1], 0xff27ae60u);
    // Read always: absent position and font fields become 0.
    EXPECT_EQ(w.x, 0.0f);
    EXPECT_EQ(w.font_size, 0.0f);
    EXPECT_EQ(w.font_family, "");
    EXPECT_FALSE(w.follow_theme);
    EXPECT_FALSE(w.same_rw);
    // Read when present: defaults stay.
    EXPECT_EQ(w.clock_format, "%Y-%m-%d %H:%M:%S");
    EXPECT_EQ(w.vector_symbol, -1);
    EXPECT_EQ(w.alarm_header_font_size, 16.0f);
    EXPECT_EQ(w.click_value, 1.0);
    EXPECT_EQ(w.required_role, 1);
}

TEST(WidgetReading, States) {
    // Twenty states are more than the sixteen a widget keeps. The surplus is dropped without an
    // error: the last slot holds "s15", whose background is 15 + 1 = 16.
    std::string twenty = "[";
    for (int i = 0; i < 20; ++i) {
        twenty += "{\"text\": \"s" + std::to_string(i) +
                  "\", \"foreground\": 0, \"background\": " + std::to_string(i + 1) + "}" + (i < 19 ? "," : "]");
    }
    const HmiWidget many = Widget("{\"states\": " + twenty + "}");
    EXPECT_EQ(many.state_texts[15], "s15");
    EXPECT_EQ(many.state_backgrounds[15], 16u);
    EXPECT_EQ(many.state_foregrounds[0], 0xffffffffu) << "0 keeps the default colour";
    // An empty array acts like a missing one, and the two classic states are filled in.
    const HmiWidget empty = Widget(R"({"states": []})");
    EXPECT_EQ(empty.state_texts[0], "关闭");
    EXPECT_EQ(empty.state_texts[1], "打开");
}

TEST(WidgetReading, ComponentLinks) {
    WidgetReadCounters counters;
    // Starts at 3 so that the later 8 can come from nothing but the loaded id 7 plus one. The
    // group counter follows the same rule, with group 4 giving 5.
    counters.next_component_instance_id = 3;
    std::string error;
    const auto linked = Widgets(R"({"component_source": "lib/a", "component_instance_id": 7,
      "component_slot": 0, "group_id": 4})",
                                &error, &counters);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(counters.next_component_instance_id, 8);
    EXPECT_EQ(counters.next_group_id, 5);

    // Without a component_source the other link fields have no meaning, so the reader resets them
    // to 0, -1 and 0 whatever the file says.
    const HmiWidget loose = Widget(R"({"component_instance_id": 7, "component_slot": 3,
      "component_appearance_overrides": 5})");
    EXPECT_EQ(loose.component_instance_id, 0);
    EXPECT_EQ(loose.component_slot, -1);
    EXPECT_EQ(loose.component_appearance_overrides, 0);

    // These throw and are not clamped. Overrides of 32 fail even though no component_source is
    // given, so the range check applies before or apart from the reset that turned 5 into 0 above.
    for (const char* bad :
         {R"({"component_source": "a", "component_instance_id": 0, "component_slot": 0})",
          R"({"component_appearance_overrides": 32})", R"({"component_appearance_overrides": -1})",
          R"({"click_action": 12})", R"({"button_action": 7})", R"({"clock_format": ""})",
          R"({"clock_format": "时间"})", R"({"text_resource_id": -1})", R"({"display_condition_operator": 5})",
          R"({"interaction_condition_tag_id": -2})", R"({"required_role": 4})",
          R"({"vision_stop_text_resource_id": -1})", R"({"states": {}})"}) {
        EXPECT_ANY_THROW(Widgets(bad)) << bad;
    }
}

TEST(WidgetReading, PathStops) {
    std::string error;
    std::string points = "[";
    // Builds 129 points, one more than the 128 that the message names. An object in place of the
    // array gives the same message.
    for (int i = 0; i < 129; ++i) points += std::string("{\"x\": 1, \"y\": 1}") + (i < 128 ? "," : "]");
    Widgets("{\"path_points\": " + points + "}", &error);
    EXPECT_EQ(error, "路径节点格式无效或超过128点");
    Widgets(R"({"path_points": [{"x": 1, "y": 1}, {"x": 2}]})", &error);
    EXPECT_EQ(error, "路径节点缺少X/Y坐标");
    Widgets(R"({"path_points": {"x": 1}})", &error);
    EXPECT_EQ(error, "路径节点格式无效或超过128点");
    Widgets(R"({"path_curves": [{"enabled": 0, "x1": 0, "y1": 0, "x2": 0, "y2": 0}]})", &error);
    EXPECT_EQ(error, "路径曲线或孔洞无效，原工程未替换");
    // The hole has two points, too few to enclose an area. Curve and hole faults share one
    // message.
    Widgets(R"({"path_holes": [{"points": [{"x": 1, "y": 1}, {"x": 2, "y": 2}]}]})", &error);
    EXPECT_EQ(error, "路径曲线或孔洞无效，原工程未替换");

    const HmiWidget w = Widget(R"({"path_closed": 0, "path_points": [{"x": 1.5, "y": 2}, {"x": 3, "y": 4}]})");
    EXPECT_FALSE(w.custom_path.closed);
    EXPECT_EQ(w.custom_path.points, (std::vector<HmiPathPoint>{{1.5f, 2}, {3, 4}}));
}

TEST(WidgetRepairs, CurrentPageOrphansAndSharedDirectTags) {
    std::vector<HmiPage> pages(2);
    pages[0].id = 4;
    pages[1].id = 5;
    std::vector<HmiWidget> widgets(4);
    widgets[0].page_id = 5;
    widgets[1].page_id = 99;
    // All widgets start with the same tag, so the different results below come from their order
    // and flags. The first direct-address widget keeps tag 12, and later ones that share it lose
    // it.
    for (HmiWidget& w : widgets) {
        w.direct_address = true;
        w.tag_id = 12;
        w.write_tag_id = 12;
    }
    // With a separate write address just the read tag is cleared and write_tag_id stays 12. The
    // last widget is not a direct address, so sharing tag 12 is allowed there.
    widgets[2].same_rw = false;
    widgets[3].direct_address = false;
    // No page has id 77, so the first page, 4, becomes current. The widget on the unknown page 99
    // is moved to page 4 as well.
    int current_page = 77;
    RepairWidgets(widgets, pages, current_page);
    EXPECT_EQ(current_page, 4);
    EXPECT_EQ(widgets[0].page_id, 5);
    EXPECT_EQ(widgets[1].page_id, 4);
    EXPECT_EQ(widgets[0].tag_id, 12);
    EXPECT_EQ(widgets[1].tag_id, 0);
    EXPECT_EQ(widgets[1].write_tag_id, 0);
    EXPECT_EQ(widgets[2].tag_id, 0);
    EXPECT_EQ(widgets[2].write_tag_id, 12) << "own write address stays";
    EXPECT_EQ(widgets[3].tag_id, 12) << "not a direct address";
}

TEST(AlarmReading, PresentKeysKeepTheRuleDefaults) {
    // Leaves out nearly all keys to show both behaviours side by side: enabled, group, operator
    // and colour keep the rule's defaults, while bit_alarm, trigger_value and content end up
    // false, zero and empty.
    const ParsedDocument doc(R"({"alarms": [{"id": 2, "on_raised_action": 4}]})");
    std::vector<HmiAlarmRule> rules;
    ReadAlarmRules(doc["alarms"], rules);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_TRUE(rules[0].enabled);
    EXPECT_EQ(rules[0].group, "默认");
    EXPECT_EQ(rules[0].compare_operator, 2);
    EXPECT_EQ(rules[0].content_color, 0xff1f2933u);
    EXPECT_FALSE(rules[0].bit_alarm) << "read always";
    EXPECT_EQ(rules[0].trigger_value, 0) << "read always";
    EXPECT_EQ(rules[0].content, "");
    EXPECT_EQ(rules[0].on_raised.action, 4);
    const ParsedDocument bad(R"({"alarms": [{"on_recovered_value": "x"}, {"on_raised_action": -1}]})");
    EXPECT_ANY_THROW(ReadAlarmRules(bad["alarms"], rules));
}

}  // namespace
