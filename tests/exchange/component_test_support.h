#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "model/records/enumerations.h"

// A project with one device, a tag on it, an internal tag, two string entries and widgets on
// page 1: a grouped lamp and text box bound to the tags, a navigation button and a widget of
// another page.
inline std::unique_ptr<RuntimeHmi> ComponentSourceProject(const std::filesystem::path& folder) {
    auto hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    hmi->NewProject();
    hmi->project_path = folder;
    hmi->devices.resize(1);
    hmi->devices[0].id = 7;
    hmi->devices[0].name = "PLC甲";
    HmiTag plc;
    plc.id = 11;
    plc.name = "温度";
    plc.device_id = 7;
    plc.source = 3;
    plc.address = "D100";
    HmiTag internal;
    internal.id = 12;
    internal.name = "计数";
    internal.source = 0;
    hmi->tags = {plc, internal};
    hmi->localized_texts = {{3, "lamp.on", "运行", "Run"}, {9, "button.go", "前往", "Go"}};
    hmi->pages.resize(2);
    hmi->pages[1].id = 2;
    hmi->widgets.clear();
    HmiWidget lamp;
    lamp.id = 1;
    lamp.type = kHmiWidgetLamp;
    lamp.x = 300;
    lamp.y = 220;
    lamp.tag_id = 11;
    lamp.text_resource_id = 3;
    lamp.group_id = 4;
    HmiWidget box = lamp;
    box.id = 2;
    box.type = kHmiWidgetNumericDisplay;
    box.x = 320;
    box.y = 200;
    box.tag_id = 12;
    box.text_resource_id = 0;
    HmiWidget button;
    button.id = 3;
    button.type = kHmiWidgetButton;
    button.x = 500;
    button.y = 400;
    button.button_action = 4;
    button.target_page_id = 2;
    button.text_resource_id = 9;
    HmiWidget elsewhere;
    elsewhere.id = 4;
    elsewhere.page_id = 2;
    hmi->widgets = {lamp, box, button, elsewhere};
    hmi->next_widget_id = 5;
    hmi->next_tag_id = 13;
    hmi->next_device_id = 8;
    hmi->next_group_id = 5;
    hmi->current_page_id = 1;
    return hmi;
}

// An empty project that components are inserted into.
inline std::unique_ptr<RuntimeHmi> ComponentTargetProject() {
    auto hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    hmi->NewProject();
    hmi->widgets.clear();
    hmi->current_page_id = hmi->pages.front().id;
    return hmi;
}
