#pragma once

#include <functional>

#include <filesystem>
#include <memory>
#include <string>

#include "exchange/component_file.h"
#include "exchange/component_library_state.h"
#include "exchange/exchange_test_host.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"

// A project as the exchange sees it: the model, the component library's state and the port onto
// the rest of the program.
// Saves that keep no earlier version beside the file.
inline const HmiBackupPolicy kNoHistoryVersion{false, 10};

class ComponentProject : public TestProjectModel {
public:
    // Asked about the role before each write: a test plays a second user there.
    bool HasEngineerRole() const override {
        if (on_role_check) on_role_check();
        return engineer;
    }
    hmi::ComponentLibraryState library;
    TestExchangeHost host;
    std::function<void()> on_role_check;
};

// A project with one device, a tag on it, an internal tag, two string entries and widgets on
// page 1: a grouped lamp and text box bound to the tags, a navigation button and a widget of
// another page.
inline void FillComponentSource(HmiProjectModel& project, const std::filesystem::path& folder) {
    project.NewProject();
    project.SetProjectFile(folder / "source.hmi");
    project.devices.resize(1);
    project.devices[0].id = 7;
    project.devices[0].name = "PLC甲";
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
    project.tags = {plc, internal};
    project.localized_texts = {{3, "lamp.on", "运行", "Run"}, {9, "button.go", "前往", "Go"}};
    project.pages.resize(2);
    project.pages[1].id = 2;
    project.widgets.clear();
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
    project.widgets = {lamp, box, button, elsewhere};
    project.next_widget_id = 5;
    project.next_tag_id = 13;
    project.next_device_id = 8;
    project.next_group_id = 5;
    project.current_page_id = 1;
}

inline std::unique_ptr<ComponentProject> ComponentSourceProject(const std::filesystem::path& folder) {
    auto project = std::make_unique<ComponentProject>();
    FillComponentSource(*project, folder);
    return project;
}

// An empty project that components are inserted into.
inline std::unique_ptr<ComponentProject> ComponentTargetProject() {
    auto hmi = std::make_unique<ComponentProject>();
    hmi->NewProject();
    hmi->widgets.clear();
    hmi->current_page_id = hmi->pages.front().id;
    return hmi;
}

// Writes the designer's selection, as the program's component file action does.
inline bool ExportSelection(const ComponentProject& project, const std::filesystem::path& file, std::string& message) {
    return ExportComponentFile(project, project.host.selection, file, message);
}
