/*
 * Writes filled-in records to JSON, reads them back and expects equal records, so a field that one
 * side forgets or converts differently shows up. The Sample functions build the records, the
 * ToJson functions and block writers turn them into ordered JSON, and Written makes the document
 * that the readers take. Further tests pin the key order of the file, the signed form of colours
 * and the refusal of invalid values. The last group compares the text that AppendRecordText writes
 * directly with a dump of the same record's JSON values, so the two writing paths cannot drift
 * apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "document_support.h"
#include "model/project_file/block_readers.h"
#include "model/project_file/block_writers.h"
#include "model/project_file/record_readers.h"
#include "model/project_file/record_writers.h"
#include "model/records/recipe_records.h"

namespace {

using nlohmann::ordered_json;

// ordered_json keeps insertion order, so the result is the order in which keys reach the file. The
// library's default json type sorts keys and would hide a change of layout.
std::vector<std::string> Keys(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

// Fields get distinctive values so that a dropped or swapped field breaks equality; a new field of
// the record should be set here too. The brackets and braces inside strings would upset a reader
// that looked for delimiters without regard to quotes.
HmiDevice SampleDevice() {
    HmiDevice d;
    d.id = 7;
    d.name = "[主站]";
    d.enabled = false;
    d.profile = 3;
    d.driver_id = "{pack}";
    d.vendor_options = {{"plc.series", "CJ2"}, {"x", ""}};
    d.model = "CJ2M-CPU31";
    d.firmware = "2.1";
    d.field_write_validated = true;
    d.field_validation_record = "2026-12-01 现场验收单 17";
    d.field_validation_fingerprint = "0123456789abcdef";
    d.field_validation_machine_proof = "00ff";
    d.transport = kHmiTransportFinsTcp;
    d.host = "10.0.0.5";
    d.tcp_port = 9600;
    d.serial_port = "/dev/ttyUSB0";
    d.baud = 115200;
    d.data_bits = 7;
    d.parity = 0;
    d.stop_bits = 2;
    d.station = 3;
    d.timeout_ms = 800;
    d.poll_ms = 250;
    d.opc_allow_unsecured = true;
    d.opc_security_mode = 1;
    d.opc_certificate = "c.der";
    d.opc_private_key = "k.pem";
    d.opc_trusted_server = "s.der";
    d.opc_application_uri = "urn:x";
    d.opc_username = "op";
    d.opc_password_protected = "abcd";
    d.s7_rack = 1;
    d.s7_slot = 2;
    d.native_network = 1;
    d.native_node = 2;
    d.native_unit = 3;
    d.local_network = 4;
    d.local_node = 5;
    d.local_unit = 6;
    // The order is action, tag id, value, alarm id, role. Tag and alarm ids stay 0 because a
    // device event is saved without them, and any other value would come back as 0 and break
    // equality.
    d.on_online = {kHmiActionWriteValue, 0, 1.5, 0, 2};
    d.on_offline = {kHmiActionSwitchPage, 0, -2.25, 0, 3};
    return d;
}

HmiTag SampleTag() {
    HmiTag t;
    t.id = 12;
    t.name = "}温度";
    // The source has to be internal for text_value to survive, since the writer blanks the text of
    // a device tag.
    t.source = kHmiSourceInternal;
    t.device_id = 7;
    t.address = "DM100";
    t.symbol_path = "ns=2;s=A";
    t.group = "组";
    t.comment = "c";
    t.symbolic = true;
    t.imported = true;
    t.function = 4;
    t.value_type = kHmiValueString;
    t.writable = true;
    t.opc_array_index = 3;
    t.text_value = "[文本]";
    t.string_registers = 8;
    t.string_byte_order = 1;
    t.string_encoding = 1;
    t.string_null_terminated = false;
    t.word_order = 2;
    // 0.1 has no exact binary form, so equality after reading needs enough digits in the text to
    // restore the same double.
    t.scale = 0.1;
    t.offset = -40;
    t.on_change = {kHmiActionAcknowledgeAlarm, 4, 2.5, 9, 3};
    t.on_change_delta = 0.5;
    return t;
}

HmiPage SamplePage() {
    HmiPage p;
    // 0 is an ordinary page id and does not stand for "no page". SampleWidget sits on the same
    // page id.
    p.id = 0;
    p.name = "弹窗";
    // common is left alone because the reader throws on a page that is both common and popup.
    p.popup = true;
    p.required_role = 2;
    p.on_enter = {kHmiActionWriteValue, 3, 7, 0, 2};
    p.on_leave = {kHmiActionAcknowledgeAlarm, 0, 0, 5, 1};
    p.underlay_bottom = 1;
    p.underlay_middle = 2;
    p.underlay_top = 3;
    // The top bit is set, so this is written as a negative number and has to come back as the same
    // unsigned colour.
    p.background = 0x80123456u;
    p.follow_theme = false;
    p.background_image = "demo.assets/ab.png";
    p.background_image_mode = 1;
    p.border_color = 0xffffffffu;
    p.border_width = 1.5f;
    // As a float this is not exactly 0.1. It is widened to a double for JSON and must narrow back
    // to the same float.
    p.corner_radius = 0.1f;
    p.design_width = 800;
    p.design_height = 480;
    return p;
}

// Values have to stay inside the limits of the reader, because it clamps some fields and throws on
// others; a sample beyond them would fail without any fault in the writer.
HmiWidget SampleWidget() {
    HmiWidget w;
    w.id = 44;
    w.page_id = 0;
    w.type = kHmiWidgetImage;
    w.name = "{泵}";
    w.text = "]";
    w.clock_format = "%H:%M";
    w.text_resource_id = 2;
    w.display_condition_enabled = true;
    w.display_condition_tag_id = 3;
    w.display_condition_operator = 2;
    w.display_condition_value = 0.25;
    w.display_condition_invert = true;
    w.interaction_condition_enabled = true;
    w.interaction_condition_tag_id = 4;
    w.interaction_condition_operator = 4;
    w.interaction_condition_value = -1;
    w.interaction_condition_invert = true;
    w.tag_id = 5;
    w.write_tag_id = 6;
    w.direct_address = true;
    // Read and write addresses differ below, so a reader or writer that used one side for both
    // would be noticed.
    w.same_rw = false;
    w.access_mode = 2;
    w.read_device = 1;
    w.read_area = "W";
    w.read_address = 10;
    w.write_device = 2;
    w.write_area = "H";
    w.write_address = 11;
    w.direct_type = 5;
    w.direct_word_order = 3;
    w.vision_source = 1;
    w.vision_flow_id = 2;
    w.vision_node_id = 3;
    w.vision_run_display = 0;
    w.vision_start_text = "go";
    w.vision_stop_text = "halt";
    w.vision_start_text_resource_id = 4;
    w.vision_stop_text_resource_id = 5;
    w.style = 7;
    // 27 is the highest style the reader keeps; 28 would come back as 27 and break equality.
    w.button_face_style = 27;
    w.lamp_face_style = 19;
    w.data_face_style = 1;
    w.meter_face_style = 2;
    w.alarm_face_style = 3;
    w.text_align = 2;
    w.group_id = 9;
    w.on_background = 0xff0000ffu;
    w.off_background = 0xff00ff00u;
    w.state_mode = 1;
    w.button_action = 5;
    w.target_page_id = 3;
    // The highest click action the reader accepts, as 12 throws.
    w.click_action = 11;
    w.click_tag_id = 1;
    w.click_value = 3.75;
    w.click_page_id = 2;
    w.click_alarm_id = 3;
    w.click_macro_id = 4;
    // The source is needed for the next three fields to survive. Without it the reader resets the
    // instance id to 0, the slot to -1 and the overrides to 0.
    w.component_source = "lib/pump";
    w.component_instance_id = 6;
    w.component_slot = 2;
    w.component_appearance_overrides = 31;
    // The count is 3, yet slot 15 is filled too. Equality then holds only if the slots beyond the
    // count are saved as well.
    w.state_count = 3;
    w.state_texts[2] = "{故障}";
    w.state_texts[15] = "最后";
    w.state_foregrounds[2] = 0xff0000ffu;
    w.state_backgrounds[15] = 0x01020304u;
    w.image_mode = 1;
    w.vector_symbol = 24;
    w.vector_angle = -90.5f;
    w.vector_stroke = 0.01f;
    w.vector_fill = true;
    w.vector_aspect = false;
    w.vector_flip_x = true;
    w.vector_flip_y = true;
    w.vector_dash_pattern = {4, 2.5f};
    w.vector_dash_offset = 1;
    w.vector_state_color = true;
    w.animation_mode = 2;
    w.animation_period_ms = 100;
    w.animation_reverse = true;
    w.animation_always = true;
    w.custom_path.ToggleSegmentCurve(1, true);
    w.custom_path.holes.push_back({{{60, 25}, {80, 25}, {80, 40}}, true, {}, {}});
    // Called on the hole already stored in the path, so the curve is part of what gets written.
    // The outer path and the hole each carry curves of their own.
    w.custom_path.holes[0].ToggleSegmentCurve(0, true);
    w.vector_master_id = 2;
    w.show_unit = true;
    w.unit = "℃";
    w.input_enabled = true;
    w.input_keypad = true;
    w.state_display = true;
    w.background_transparent = true;
    w.integer_digits = 4;
    w.decimal_digits = 2;
    w.font_family = "黑体";
    w.font_size = 22.5f;
    w.border_width = 0;
    w.corner_radius = 3;
    w.alarm_header_font_size = 12;
    w.alarm_item_font_size = 11;
    w.alarm_header_color = 0xff111111u;
    w.alarm_item_color = 0xff222222u;
    w.x = 10.1f;
    w.y = -5;
    w.width = 33.3f;
    w.height = 0.5f;
    w.foreground = 0xff333333u;
    w.follow_theme = false;
    // For on_background the reader takes 0 as "keep the default", but here 0 has to come back as
    // 0, although the default background is another colour.
    w.background = 0;
    w.minimum = -1e6;
    w.maximum = 1e6;
    w.locked = true;
    w.required_role = 3;
    return w;
}

HmiAlarmRule SampleAlarm() {
    HmiAlarmRule a;
    a.id = 8;
    a.enabled = false;
    a.group = "[线体]";
    a.severity = 3;
    a.tag_id = 12;
    // bit_alarm and trigger_value are read even when their keys are missing, so a writer that
    // skipped false or zero values would still pass on these two; the key list test covers that
    // they are written.
    a.bit_alarm = false;
    a.bit_index = 31;
    a.trigger_value = 0;
    a.compare_operator = 3;
    a.compare_source = 1;
    a.compare_constant = 99.5;
    a.compare_tag_id = 13;
    a.content = "{温度过高}";
    a.content_color = 0xffe74c3cu;
    a.on_raised = {kHmiActionOpenPopup, 0, 4, 0, 2};
    a.on_recovered = {kHmiActionClosePopup, 0, 0, 0, 3};
    // The count and last time come from running alarms, yet they are saved with the rule and have
    // to return unchanged.
    a.count = 17;
    a.last_time = "2026-12-12 09:00:00";
    return a;
}

TEST(RecordRoundTrip, DeviceComesBackEqual) {
    const HmiDevice device = SampleDevice();
    // Collection puts the record into an array under the given key, and Written turns that JSON
    // into the parsed document whose members the readers take.
    const ParsedDocument doc = Written(Collection("devices", DeviceToJson(device)));
    std::vector<HmiDevice> read;
    std::string error;
    ASSERT_TRUE(ReadDevices(doc["devices"], read, error)) << error;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0] == device);
}

// The events of a device are saved with action, value and role alone, as the key list further down
// shows. Ids set in memory are therefore lost on saving and read back as 0.
TEST(RecordRoundTrip, DeviceBindingDropsItsTagAndAlarmIds) {
    HmiDevice device;
    device.on_online.tag_id = 5;
    device.on_offline.alarm_id = 6;
    const ParsedDocument doc = Written(Collection("devices", DeviceToJson(device)));
    std::vector<HmiDevice> read;
    std::string error;
    ASSERT_TRUE(ReadDevices(doc["devices"], read, error));
    EXPECT_EQ(read[0].on_online.tag_id, 0);
    EXPECT_EQ(read[0].on_offline.alarm_id, 0);
}

TEST(RecordRoundTrip, TagComesBackWithItsTextOnlyWhenInternal) {
    const HmiTag internal = SampleTag();
    HmiTag plc = SampleTag();
    // Differs from the internal tag in id and source alone, so the different handling of the text
    // comes from the source.
    plc.id = 13;
    plc.source = kHmiSourceDevice;
    ordered_json doc_json = Collection("tags", TagToJson(internal));
    doc_json["tags"].push_back(TagToJson(plc));
    // The text of a device tag is written as an empty string and its key stays, so the layout is
    // the same for both sources.
    EXPECT_EQ(doc_json["tags"][1]["text_value"], "");
    const ParsedDocument doc = Written(doc_json);
    std::vector<HmiTag> read;
    std::string error;
    ASSERT_TRUE(ReadTags(doc["tags"], read, error)) << error;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(read[0] == internal);
    EXPECT_EQ(read[0].text_value, "[文本]");
    // This holds although plc still has its text and the tag read back has none, so equality of
    // tags does not reveal a lost text. That is why text_value is checked separately for both
    // tags.
    EXPECT_TRUE(read[1] == plc);
    EXPECT_EQ(read[1].text_value, "");
    EXPECT_FALSE(read[1].valid);
    EXPECT_EQ(read[1].status, "等待首次读取");
    EXPECT_TRUE(read[0].valid);
}

TEST(RecordRoundTrip, PageComesBackEqual) {
    const HmiPage page = SamplePage();
    const ParsedDocument doc = Written(Collection("pages", PageToJson(page)));
    std::vector<HmiPage> read;
    ReadPages(doc["pages"], read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0] == page);
}

TEST(RecordRoundTrip, WidgetComesBackEqual) {
    const HmiWidget widget = SampleWidget();
    // Tests the sample first: the reader refuses an invalid path, and a broken sample would
    // otherwise look like a fault in writing or reading.
    ASSERT_TRUE(widget.custom_path.IsValid());
    const ParsedDocument doc = Written(Collection("widgets", WidgetToJson(widget)));
    std::vector<HmiWidget> read;
    WidgetReadCounters counters;
    std::string error;
    ASSERT_TRUE(ReadWidgets(doc["widgets"], read, counters, error)) << error;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0] == widget);
    // The path and the state texts are compared again by name, which tells which part is wrong
    // when the comparison of the whole widget fails.
    EXPECT_EQ(read[0].custom_path, widget.custom_path);
    EXPECT_EQ(read[0].state_texts, widget.state_texts);
    // Both counters end one above the ids in the sample: group 9 gives 10 and component instance 6
    // gives 7.
    EXPECT_EQ(counters.next_group_id, 10);
    EXPECT_EQ(counters.next_component_instance_id, 7);
}

TEST(RecordRoundTrip, AlarmLocalizedTextAndMacroComeBackEqual) {
    const HmiAlarmRule alarm = SampleAlarm();
    const HmiLocalizedText entry{3, "btn.start", "{启动}", "[Start]"};
    HmiMacro macro;
    macro.id = 4;
    macro.name = "[宏]";
    macro.required_role = 3;
    macro.enabled = false;
    macro.steps = {{kHmiActionWriteValue, 3, 1.25, 0, 2}, {kHmiActionAcknowledgeAlarm, 0, 0, 8, 1}};

    ordered_json doc_json = Collection("alarms", AlarmRuleToJson(alarm));
    // array() states that a single record is wrapped in a list. Plain braces around one element
    // are ambiguous in this library and may just copy the element.
    doc_json["localized_texts"] = ordered_json::array({LocalizedTextToJson(entry)});
    doc_json["restricted_macros"] = ordered_json::array({MacroToJson(macro)});
    const ParsedDocument doc = Written(doc_json);

    std::vector<HmiAlarmRule> alarms;
    ReadAlarmRules(doc["alarms"], alarms);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_TRUE(alarms[0] == alarm);
    std::vector<HmiLocalizedText> texts;
    ReadLocalizedTexts(doc["localized_texts"], texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0] == entry);
    std::vector<HmiMacro> macros;
    // Starts below the macro's id 4, so the reader has to raise it to 5.
    int next_macro_id = 1;
    ReadRestrictedMacros(doc["restricted_macros"], macros, next_macro_id);
    ASSERT_EQ(macros.size(), 1u);
    EXPECT_TRUE(macros[0] == macro);
    EXPECT_EQ(next_macro_id, 5);
}

TEST(RecordRoundTrip, BlocksComeBackEqual) {
    HmiRecipe recipe;
    recipe.id = 3;
    recipe.name = "{配方}";
    recipe.description = "[说明]";
    HmiRecipeItem item;
    item.tag = 12;
    // The type has to allow fractions for the value 1.5, which also lies between the item's
    // minimum and maximum.
    item.type = kHmiValueFloat32;
    item.value = 1.5;
    item.min = -10;
    item.max = 10;
    item.unit = "bar";
    // JSON text held in a string: its quotes must be escaped on writing and must not be parsed as
    // an object on reading.
    item.binding = "{\"sig\":1}";
    item.scale = 0.5;
    item.offset = 1;
    recipe.items = {item};
    // The tags are out of order on purpose of the check: sorting them on either side would break
    // equality.
    HmiTrendConfig trend{true, 500, {3, 1, 2}};
    HmiAccessConfig access;
    access.enabled = true;
    access.idle_minutes = 30;
    // An enabled access block needs accounts, since the writer refuses one without any. The second
    // account has the lowest role and is disabled, so both states of the flag are covered.
    access.accounts = {{"admin", std::string(32, 'a'), std::string(64, 'b'), 3, true},
                       {"[op]", std::string(32, 'c'), std::string(64, 'd'), 1, false}};
    HmiVisualMaster master;
    master.id = 5;
    master.name = "{阀门}";
    master.appearance.symbol = 24;
    master.appearance.state_texts[9] = "九";
    master.appearance.path.ToggleSegmentCurve(0, true);
    master.appearance.path.holes.push_back({{{60, 25}, {80, 25}, {80, 40}}, true, {}, {}});

    // The block writers add their keys to an object owned by the caller, so the order of the calls
    // below is the order in the file. Master ids come with their next-id counter, passed as 6 and
    // written under its own key.
    ordered_json doc_json = ordered_json::object();
    WriteVisualMasters(doc_json, {master}, 6);
    WriteRecipes(doc_json, {recipe});
    WriteTrendConfig(doc_json, trend);
    WriteAccessConfig(doc_json, access);
    EXPECT_EQ(Keys(doc_json),
              (std::vector<std::string>{"next_visual_master_id", "visual_masters", "recipes", "trend", "access"}));
    EXPECT_EQ(doc_json["access"]["version"], 1);
    const ParsedDocument doc = Written(doc_json);

    const std::vector<HmiRecipe> recipes = ReadRecipes(doc["recipes"]);
    ASSERT_EQ(recipes.size(), 1u);
    EXPECT_TRUE(recipes[0] == recipe);
    EXPECT_TRUE(ReadTrendConfig(doc["trend"]) == trend);
    EXPECT_TRUE(ReadAccessConfig(doc["access"]) == access);
    std::vector<HmiVisualMaster> masters;
    std::string error;
    ASSERT_TRUE(ReadVisualMasters(doc["visual_masters"], masters, error)) << error;
    ASSERT_EQ(masters.size(), 1u);
    EXPECT_TRUE(masters[0] == master);
    EXPECT_EQ(doc["next_visual_master_id"].ToInt(), 6);
}

// The order of keys is treated as part of the file format, so a key that is added, dropped,
// renamed or moved in these lists fails the test. Change a writer and its list together.
TEST(RecordWriters, KeysFollowTheFileLayout) {
    // Default records are enough here, because the writers put out their keys even for fields that
    // are empty or zero.
    EXPECT_EQ(Keys(LocalizedTextToJson({})), (std::vector<std::string>{"id", "key", "chinese", "english"}));
    const std::vector<std::string> alarm_keys = {"id",
                                                 "enabled",
                                                 "group",
                                                 "severity",
                                                 "tag_id",
                                                 "bit_alarm",
                                                 "bit_index",
                                                 "trigger_value",
                                                 "compare_operator",
                                                 "compare_source",
                                                 "compare_constant",
                                                 "compare_tag_id",
                                                 "content",
                                                 "content_color",
                                                 "on_raised_action",
                                                 "on_raised_value",
                                                 "on_raised_required_role",
                                                 "on_recovered_action",
                                                 "on_recovered_value",
                                                 "on_recovered_required_role",
                                                 "count",
                                                 "last_time"};
    EXPECT_EQ(Keys(AlarmRuleToJson({})), alarm_keys);
    const std::vector<std::string> page_keys = {"id",
                                                "name",
                                                "common",
                                                "popup",
                                                "required_role",
                                                "on_enter_action",
                                                "on_enter_tag_id",
                                                "on_enter_value",
                                                "on_enter_alarm_id",
                                                "on_enter_required_role",
                                                "on_leave_action",
                                                "on_leave_tag_id",
                                                "on_leave_value",
                                                "on_leave_alarm_id",
                                                "on_leave_required_role",
                                                "underlay_bottom",
                                                "underlay_middle",
                                                "underlay_top",
                                                "background",
                                                "follow_theme",
                                                "background_image",
                                                "background_image_mode",
                                                "border_color",
                                                "border_width",
                                                "corner_radius",
                                                "design_width",
                                                "design_height"};
    EXPECT_EQ(Keys(PageToJson({})), page_keys);
    const std::vector<std::string> tag_keys = {"id",
                                               "name",
                                               "source",
                                               "device_id",
                                               "address",
                                               "symbol_path",
                                               "group",
                                               "comment",
                                               "symbolic",
                                               "imported",
                                               "function",
                                               "value_type",
                                               "writable",
                                               "word_order",
                                               "scale",
                                               "offset",
                                               "on_change_action",
                                               "on_change_tag_id",
                                               "on_change_value",
                                               "on_change_alarm_id",
                                               "on_change_required_role",
                                               "on_change_delta",
                                               "opc_array_index",
                                               "string_registers",
                                               "string_byte_order",
                                               "string_encoding",
                                               "string_null_terminated",
                                               "text_value"};
    EXPECT_EQ(Keys(TagToJson({})), tag_keys);

    // The long device list is checked by its length, its start, its last key and a middle part.
    // That middle part shows the events sitting between the OPC UA keys and the S7 keys, each with
    // three keys and no tag or alarm id.
    const std::vector<std::string> device_keys = Keys(DeviceToJson({}));
    ASSERT_EQ(device_keys.size(), 45u);
    EXPECT_EQ(std::vector<std::string>(device_keys.begin(), device_keys.begin() + 9),
              (std::vector<std::string>{"id", "name", "enabled", "profile", "driver_id", "model", "firmware",
                                        "vendor_options", "field_write_validated"}));
    EXPECT_EQ(std::vector<std::string>(device_keys.begin() + 30, device_keys.begin() + 40),
              (std::vector<std::string>{"opc_password_protected", "on_online_action", "on_online_value",
                                        "on_online_required_role", "on_offline_action", "on_offline_value",
                                        "on_offline_required_role", "s7_rack", "s7_slot", "native_network"}));
    EXPECT_EQ(device_keys.back(), "local_unit");

    const std::vector<std::string> widget_keys = Keys(WidgetToJson({}));
    EXPECT_EQ(widget_keys.size(), 111u);
    // Gives the index of a key. A missing key gives the size of the list, 111, which matches none
    // of the expected positions.
    const auto position = [&](const char* key) {
        return std::find(widget_keys.begin(), widget_keys.end(), key) - widget_keys.begin();
    };
    // Group boundaries of the widget layout.
    EXPECT_EQ(position("id"), 0);
    EXPECT_EQ(position("display_condition_enabled"), 7);
    EXPECT_EQ(position("tag_id"), 17);
    EXPECT_EQ(position("vision_source"), 30);
    EXPECT_EQ(position("style"), 38);
    EXPECT_EQ(position("image_path"), 46);
    EXPECT_EQ(position("vector_master_id"), 50);
    EXPECT_EQ(position("input_enabled"), 65);
    EXPECT_EQ(position("x"), 79);
    EXPECT_EQ(position("button_action"), 89);
    EXPECT_EQ(position("component_source"), 97);
    EXPECT_EQ(position("state_count"), 101);
    EXPECT_EQ(position("path_closed"), 103);
    EXPECT_EQ(position("minimum"), 107);
    EXPECT_EQ(widget_keys.back(), "required_role");

    // Skips the first fifteen keys and compares the rest to the end, so a key appended to the
    // layout fails as well.
    const std::vector<std::string> master_keys = Keys(VisualMasterToJson({}));
    EXPECT_EQ(std::vector<std::string>(master_keys.begin() + 15, master_keys.end()),
              (std::vector<std::string>{"animation_mode", "animation_period_ms", "animation_always",
                                        "animation_reverse", "states", "closed", "points", "curves", "holes"}));
}

TEST(RecordWriters, ColoursAreSignedAndAllSixteenStatesAreWritten) {
    HmiWidget widget;
    // The count does not shorten the list. Sixteen entries are expected in the file even though
    // two states are in use.
    widget.state_count = 2;
    widget.foreground = 0xffffffffu;
    const ordered_json out = WidgetToJson(widget);
    // Colours go out as signed 32-bit numbers, so all bits set is -1. A default background has its
    // top bit set too and must come out negative.
    EXPECT_EQ(out["foreground"].get<int>(), -1);
    EXPECT_LT(out["background"].get<int>(), 0);
    ASSERT_EQ(out["states"].size(), 16u);
    EXPECT_EQ(Keys(out["states"][15]), (std::vector<std::string>{"text", "foreground", "background"}));
    // The expected number goes through the same cast, because 0xff27ae60 is beyond the range of
    // int; as a signed value it is -14176672.
    EXPECT_EQ(out["states"][1]["background"].get<int>(), static_cast<std::int32_t>(0xff27ae60u));
    const ordered_json master = VisualMasterToJson({});
    // Visual masters use the short names fg and bg where widgets use foreground and background.
    // Sharing one state writer between them would change the file format.
    EXPECT_EQ(Keys(master["states"][0]), (std::vector<std::string>{"text", "fg", "bg"}));
    EXPECT_EQ(master["foreground"].get<int>(), -1);
}

// Left to itself the library dumps NaN and infinity as null, and the number would be lost without
// a word. Throwing during conversion keeps such a value out of the file.
TEST(RecordWriters, NonFiniteFieldsAreRefusedNotWrittenAsNull) {
    HmiTag tag;
    tag.scale = std::numeric_limits<double>::quiet_NaN();
    EXPECT_ANY_THROW(TagToJson(tag));
    HmiWidget widget;
    widget.x = std::numeric_limits<float>::infinity();
    EXPECT_ANY_THROW(WidgetToJson(widget));
    // Resets the infinite x, so that the next exception can come from the dash pattern alone.
    widget = HmiWidget{};
    widget.vector_dash_pattern = {std::numeric_limits<float>::quiet_NaN()};
    EXPECT_ANY_THROW(WidgetToJson(widget));
    HmiDevice device;
    device.on_offline.value = std::numeric_limits<double>::infinity();
    EXPECT_ANY_THROW(DeviceToJson(device));
}

}  // namespace

namespace {

// Gives the message of the refusal, or an empty string when the recipes are written. Other
// exception types are not caught and fail the test. The check in the handler holds the writer to
// testing all recipes before it adds its key.
std::string WriteRecipesError(const std::vector<HmiRecipe>& recipes) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    try {
        WriteRecipes(document, recipes);
    } catch (const std::runtime_error& e) {
        EXPECT_FALSE(document.contains("recipes")) << "nothing written before the refusal";
        return e.what();
    }
    return "";
}

// A small recipe that the writer accepts, from which each case below breaks one thing. The name
// stays at the record's default, which is not empty, since clearing it is refused.
HmiRecipe ValidRecipe(int id) {
    HmiRecipe recipe;
    recipe.id = id;
    HmiRecipeItem item;
    item.tag = 1;
    recipe.items.push_back(item);
    return recipe;
}

TEST(BlockWriters, RefuseInvalidBlocksWithTheirMessages) {
    EXPECT_EQ(WriteRecipesError({ValidRecipe(1), ValidRecipe(2)}), "");
    std::vector<HmiRecipe> many;
    // The ids all differ, so the number of recipes is the fault that is left.
    for (int id = 1; id <= 129; ++id) many.push_back(ValidRecipe(id));
    EXPECT_EQ(WriteRecipesError(many), "配方数量超限");
    // A repeated id gives the same message as a missing name, while faults in the items have a
    // message of their own.
    EXPECT_EQ(WriteRecipesError({ValidRecipe(1), ValidRecipe(1)}), "请完善配方名称和参数后保存");
    HmiRecipe unnamed = ValidRecipe(1);
    unnamed.name.clear();
    EXPECT_EQ(WriteRecipesError({unnamed}), "请完善配方名称和参数后保存");
    HmiRecipe twice = ValidRecipe(1);
    // The same tag may not appear twice in one recipe.
    twice.items.push_back(twice.items[0]);
    // The second recipe is broken: the first must not be written either.
    EXPECT_EQ(WriteRecipesError({ValidRecipe(2), twice}), "配方参数无效或重复");
    HmiRecipe bad_item = ValidRecipe(1);
    // With the item's type left at its default, 0.5 is refused; the round-trip item sets
    // kHmiValueFloat32 and may hold 1.5.
    bad_item.items[0].value = 0.5;
    EXPECT_EQ(WriteRecipesError({bad_item}), "配方参数无效或重复");
    // Each text at its bound is written; a byte more is refused.
    HmiRecipe longest = ValidRecipe(1);
    longest.name.assign(kMaxRecipeNameBytes, 'n');
    longest.description.assign(kMaxRecipeDescriptionBytes, 'd');
    longest.items[0].binding.assign(kMaxRecipeBindingBytes, 'b');
    EXPECT_EQ(WriteRecipesError({longest}), "");
    // Each variant copies the longest accepted recipe and adds one byte, so that byte is the whole
    // difference between accepted and refused.
    HmiRecipe long_name = longest;
    long_name.name += 'n';
    EXPECT_EQ(WriteRecipesError({long_name}), "请完善配方名称和参数后保存");
    HmiRecipe long_description = longest;
    long_description.description += 'd';
    EXPECT_EQ(WriteRecipesError({long_description}), "请完善配方名称和参数后保存");
    HmiRecipe long_binding = longest;
    long_binding.items[0].binding += 'b';
    EXPECT_EQ(WriteRecipesError({long_binding}), "配方参数无效或重复");

    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    HmiTrendConfig trend;
    // A trend may not list the same tag twice.
    trend.tags = {4, 4};
    try {
        WriteTrendConfig(document, trend);
        // Reached if the writer does not throw. Without it a writer that accepted the bad block
        // would pass this part of the test.
        ADD_FAILURE() << "trend accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "趋势配置无效");
    }
    HmiAccessConfig access;
    // Switching access on while the account list is empty is what gets refused here.
    access.enabled = true;
    try {
        WriteAccessConfig(document, access);
        ADD_FAILURE() << "access accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "权限配置无效");
    }
    // Both writers were given the same object, so it is still empty only if neither added a key
    // before throwing.
    EXPECT_TRUE(document.empty());
}

}  // namespace

namespace {

// Compares the two writing paths for one record. The type is deduced from both arguments, so
// passing the ToJson function of another record type does not compile. The dump arguments give
// compact text with raw UTF-8, which AppendRecordText has to match byte for byte.
template <typename Record>
void ExpectTextOfValues(const Record& record, ordered_json (*to_json)(const Record&)) {
    std::string text;
    AppendRecordText(text, record);
    EXPECT_EQ(text, to_json(record).dump(-1, ' ', false));
}

// A save writes each record's text itself: it must be the library's dump of the record's values.
TEST(RecordWriters, TextIsTheDumpOfTheValues) {
    // Joins control characters, quotes, a backslash, a slash, DEL and multi-byte characters. The
    // NUL is added as a single char, because inside the literal it would end the conversion to
    // std::string.
    const std::string awkward = std::string("\x01\x1f \"q\" \\ / \x7f 😀 中文 ") + '\0';
    HmiDevice device = SampleDevice();
    device.host = awkward;
    device.vendor_options.push_back({"k", awkward});
    device.on_online.value = 5e-324;
    HmiTag tag = SampleTag();
    tag.comment = awkward;
    tag.scale = 0.1;
    // Negative zero equals 0.0 in a comparison of numbers, so a lost sign would be seen only in
    // the text.
    tag.offset = -0.0;
    tag.on_change_delta = 1e21;
    HmiPage page = SamplePage();
    page.name = awkward;
    // Float fields reach JSON as doubles, so both paths have to write 0.10000000149011612 here and
    // not the shorter 0.1.
    page.border_width = 0.1f;
    page.background = 0xffffffffu;
    HmiWidget widget = SampleWidget();
    widget.text = awkward;
    widget.x = 1e-30f;
    widget.minimum = -1.7976931348623157e308;
    widget.maximum = 123456.789;
    HmiWidget plain;
    HmiAlarmRule alarm = SampleAlarm();
    alarm.content = awkward;
    alarm.compare_constant = 0.30000000000000004;
    ExpectTextOfValues(device, DeviceToJson);
    // Default records cover the empty strings, zeros and unset options that the samples replace
    // with values.
    ExpectTextOfValues(HmiDevice{}, DeviceToJson);
    ExpectTextOfValues(tag, TagToJson);
    ExpectTextOfValues(page, PageToJson);
    ExpectTextOfValues(widget, WidgetToJson);
    ExpectTextOfValues(plain, WidgetToJson);
    ExpectTextOfValues(alarm, AlarmRuleToJson);
}

// The direct text path must refuse what the JSON path refuses. Just the exception is pinned: what
// text holds afterwards is not checked, so a caller should not count on it being unchanged, unlike
// with AppendJsonString.
TEST(RecordWriters, TextRefusesInvalidUtf8AndNonFiniteNumbers) {
    HmiTag tag = SampleTag();
    // A three-byte character with its last byte missing, after a valid letter.
    tag.name = "a\xe4\xb8";
    std::string text;
    EXPECT_ANY_THROW(AppendRecordText(text, tag));
    HmiWidget widget = SampleWidget();
    widget.font_size = std::numeric_limits<float>::infinity();
    EXPECT_ANY_THROW(AppendRecordText(text, widget));
}

}  // namespace
