/*
 * Fills a model with linked records whose texts and numbers are hard to store, for the tests that
 * save, open and measure project files. AddEverything starts from the sample project and takes
 * most new ids from the model's counters, so the records join those already there. Later records
 * refer to earlier ones: a tag to the device, the recipe and trend to tags, the widget to the
 * popup page and the master. The result has to be valid and consistent, counters included, because
 * tests compare it with what comes back from the file.
 */
#pragma once

#include <string>

#include "model/project_io/project_file_test_support.h"

// Texts that a JSON writer could easily bend: structure characters, escapes, control bytes,
// Chinese and a four-byte character.
inline const std::string kAwkwardTexts[] = {"{\"not\": \"structure\"}",
                                            "[1, 2]",
                                            "]",
                                            "}",
                                            "a\\[b\\]",
                                            "C:\\工程\\线1.hmi",
                                            "tab\tnew\nline\r",
                                            "引号\"和\\反斜杠",
                                            "😀 emoji",
                                            "  leading and trailing  ",
                                            "/",
                                            std::string("nul\0inside", 10)};

// The sample project plus one of everything the file holds, with awkward texts in every kind
// of string field; valid for saving and opening.
inline void AddEverything(FileModel& hmi) {
    hmi.CreateSampleProject();
    int text_index = 0;
    // Hands out the twelve texts in turn and starts over, so the thirteenth call, for the recipe
    // item's unit, gets the first one again. An added call shifts the text of every field filled
    // after it.
    auto next_text = [&]() { return kAwkwardTexts[text_index++ % std::size(kAwkwardTexts)]; };

    HmiDevice device;
    device.id = hmi.next_device_id++;
    device.name = next_text();
    device.host = next_text();
    device.vendor_options.push_back({"key{", next_text()});
    device.on_offline.action = 1;
    device.on_offline.value = -2.5;
    hmi.devices.push_back(device);
    hmi.last_device_id = device.id;

    HmiTag text_tag;
    text_tag.id = hmi.next_tag_id++;
    text_tag.name = next_text();
    text_tag.value_type = kHmiValueString;
    // The tag keeps its default source, so it is internal; a device tag would lose this text in
    // the save.
    text_tag.text_value = next_text();
    text_tag.comment = next_text();
    // 0.1 has no exact binary form and the offset is tiny, so both come back equal only if enough
    // digits are written.
    text_tag.scale = 0.1;
    text_tag.offset = -1e-300;
    hmi.tags.push_back(text_tag);

    HmiTag plc_tag;
    plc_tag.id = hmi.next_tag_id++;
    plc_tag.source = kHmiSourceDevice;
    plc_tag.device_id = device.id;
    plc_tag.address = "DB1.DBW[2]";
    plc_tag.valid = false;
    plc_tag.status = "等待首次读取";
    hmi.tags.push_back(plc_tag);

    HmiPage popup;
    popup.id = hmi.next_page_id++;
    popup.name = next_text();
    popup.popup = true;
    popup.required_role = 2;
    popup.on_enter.action = 4;
    popup.on_enter.tag_id = 3;
    // All 32 bits set: 4294967295 does not fit a signed int and must be stored as unsigned.
    popup.background = 0xffffffffu;
    popup.border_width = 1.5f;
    popup.design_width = 800.25f;
    hmi.pages.push_back(popup);

    // Braces evaluate their elements from left to right, so which text lands in which field is
    // fixed.
    hmi.localized_texts.push_back({1, "key.one", next_text(), next_text()});
    hmi.localized_texts.push_back({2, "key.two", "中文", "English"});
    hmi.runtime_language = 1;

    HmiMacro macro;
    macro.id = hmi.next_restricted_macro_id++;
    macro.name = next_text();
    macro.steps.push_back({1, text_tag.id, 0.1, 0, 2});
    hmi.restricted_macros.push_back(macro);

    HmiRecipe recipe;
    recipe.id = hmi.next_recipe_id++;
    recipe.name = next_text();
    recipe.description = next_text();
    HmiRecipeItem item;
    item.tag = plc_tag.id;
    item.type = kHmiValueInt16;
    item.value = 12;
    item.unit = next_text();
    item.binding = next_text();
    recipe.items.push_back(item);
    hmi.recipes.push_back(recipe);

    hmi.trend.enabled = true;
    hmi.trend.interval_ms = 250;
    hmi.trend.tags = {plc_tag.id, text_tag.id};

    HmiAccessConfig access;
    access.enabled = true;
    access.idle_minutes = 30;
    hmi::Account admin;
    admin.name = "管理员{admin}";
    admin.role = 3;
    admin.salt = std::string(32, 'a');
    admin.digest = std::string(64, '0');
    access.accounts.push_back(admin);
    // The access configuration is not part of the snapshot, so a round trip has to compare it
    // separately.
    hmi.access = access;

    HmiVisualMaster master;
    master.id = hmi.next_visual_master_id++;
    master.name = "母版 {1}";
    master.appearance.symbol = 3;
    master.appearance.angle = 45.5f;
    master.appearance.stroke = 0.01f;
    // Slots 5 and 15 lie beyond the state count of 3 set below; their texts must be kept all the
    // same.
    master.appearance.state_texts[5] = next_text();
    master.appearance.state_texts[15] = next_text();
    master.appearance.state_count = 3;
    master.appearance.foreground = 0x00000001u;
    master.appearance.path.closed = true;
    master.appearance.path.points = {{0, 0}, {100, 0}, {50, 100}};
    // One entry for each of the three points, of which only the first is set to true.
    master.appearance.path.curves = {{true, 10, 10, 20, 20}, {false, 0, 0, 0, 0}, {false, 0, 0, 0, 0}};
    master.appearance.path.holes.emplace_back();
    master.appearance.path.holes.back().points = {{40, 40}, {60, 40}, {50, 60}};
    hmi.visual_masters.push_back(master);

    HmiWidget vector;
    vector.id = hmi.next_widget_id++;
    vector.page_id = popup.id;
    vector.type = kHmiWidgetImage;
    vector.vector_master_id = master.id;
    // A save stores a linked widget with its master's look. Without this copy the opened widget
    // would differ from the one in this model.
    vector.ApplyAppearance(master.appearance);
    vector.vector_dash_pattern = {4.0f, 2.5f};
    vector.group_id = 7;
    vector.name = next_text();
    vector.text = next_text();
    vector.unit = next_text();
    vector.font_family = next_text();
    vector.read_area = next_text();
    vector.vision_start_text = next_text();
    vector.component_source = "组件{A}";
    vector.component_instance_id = 4;
    vector.component_slot = 0;
    vector.component_appearance_overrides = 5;
    vector.minimum = -1e300;
    vector.maximum = 1e300;
    vector.x = 0.1f;
    vector.y = 1.0f / 3.0f;
    // Tests reach this widget as widgets.back(), so it has to stay the last one added.
    hmi.widgets.push_back(vector);
    // One above the group 7 and instance 4 used by the widget. Opening raises a lower counter to
    // that value, and the opened project would then differ from the saved one.
    hmi.next_group_id = 8;
    hmi.next_component_instance_id = 5;

    HmiAlarmRule alarm;
    alarm.id = hmi.next_alarm_id++;
    alarm.group = next_text();
    alarm.content = next_text();
    alarm.last_time = next_text();
    alarm.count = 3;
    alarm.on_raised.action = 2;
    alarm.on_raised.required_role = 3;
    hmi.alarms.push_back(alarm);

    hmi.bound_vision_project = next_text();
    hmi.favorite_colors[0] = 0x12345678u;
}
