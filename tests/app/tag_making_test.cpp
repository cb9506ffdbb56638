// Every way the editor makes a device tag leaves it waiting for its first reading: never valid,
// with a status that says so, until the communication has read it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/exchange_host.h"
#include "app_test_support.h"
#include "comm/opc_session.h"
#include "editor/device_panel_state.h"
#include "editor/devices/device_section.h"
#include "editor/editor_state.h"
#include "editor/placed_widget.h"
#include "editor/selection_command.h"
#include "exchange/component_file.h"
#include "model/records/enumerations.h"
#include "support/temp_folder.h"

namespace {

// A project with one device, a BOOL tag on it and a direct-address lamp reading from it.
std::unique_ptr<RuntimeHmi> ProjectWithADevice() {
    auto hmi = MakeHmi();
    HmiDevice device;
    device.id = 1;
    device.name = "PLC";
    hmi->devices = {device};
    HmiTag bit;
    bit.id = 1;
    bit.name = "运行";
    bit.source = kHmiSourceDevice;
    bit.device_id = 1;
    bit.address = "M10";
    bit.value_type = kHmiValueBool;
    bit.status = "读取成功";
    hmi->tags = {bit};
    // The tag list was assigned directly, so the next id is moved past tag 1 by hand; otherwise a
    // new tag could be given the same id.
    hmi->next_tag_id = 2;
    hmi->widgets.clear();
    HmiWidget& lamp = PlaceWidget(*hmi, 1, hmi->current_page_id, 40, 40);
    lamp.type = kHmiWidgetLamp;
    lamp.direct_address = true;
    lamp.read_device = lamp.write_device = 1;
    lamp.read_area = lamp.write_area = "HD";
    lamp.read_address = lamp.write_address = 100;
    lamp.same_rw = true;
    // The lamp has no tag of its own yet. Syncing here gives its direct address one before the
    // test takes its count, so it is not mistaken for a tag made later.
    hmi->SyncAllDirectAddressTags();
    // All existing tags are marked as read successfully, so a way that merely copies a tag with
    // its valid flag and status is caught by the test.
    for (HmiTag& tag : hmi->tags.MutableAll()) {
        tag.valid = true;
        tag.status = "读取成功";
    }
    // The paste way copies the selection, so the lamp must be selected beforehand.
    hmi->editor_state->selected_widget_ids = {1};
    return hmi;
}

TEST(TagMaking, EveryWayWaitsForTheFirstReading) {
    TempFolder folder("tag_making");
    const std::filesystem::path csv = folder.path() / "tags.csv";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the import reads it. It holds one data row, hence the count of exactly 1 expected below.
    std::ofstream(csv) << "Name,Address,DataType\n温度,D200,Int16\n";
    const std::filesystem::path component = folder.path() / "lamp.hmic";
    {
        // A lamp on the device's bit: the component carries the tag along.
        auto source = ProjectWithADevice();
        HmiWidget& lamp = PlaceWidget(*source, 2, source->current_page_id, 200, 40);
        lamp.type = kHmiWidgetLamp;
        lamp.tag_id = 1;
        std::string message;
        // Only widget 2 is exported, and its tag 1 has to come along through the binding. The
        // source project is gone after this block, so the insert can rely on the file alone.
        ASSERT_TRUE(ExportComponentFile(*source, {2}, component, message)) << message;
    }

    using Make = std::function<bool(RuntimeHmi&)>;
    struct Way {
        const char* name;
        Make make;
        const char* status;
    };
    const Way ways[] = {
        {"import",
         [&](RuntimeHmi& hmi) {
             int imported = 0;
             std::string error;
             return hmi.ImportTagFile(csv, 1, imported, error) && imported == 1;
         },
         "等待首次读取"},
        {"node browser",
         [](RuntimeHmi& hmi) {
             hmi::OpcBrowseItem item;
             item.node_id = "ns=2;s=Line.Speed";
             item.display_name = "Speed";
             item.is_variable = true;
             return AddOpcNodeTag(hmi, *hmi.editor_state->device_panel, hmi.devices.front(), item);
         },
         "等待首次读取"},
        {"array copy",
         [](RuntimeHmi& hmi) {
             std::string message;
             if (!hmi.ArrayCopyWidgets(1, 1, 100, 0, 1, message)) return false;
             // The copied lamp reads from a direct address, so its tag is expected only after this
             // sync; the paste below needs the same step.
             hmi.SyncAllDirectAddressTags();
             return true;
         },
         "地址已变更，等待首次读取"},
        {"paste",
         [](RuntimeHmi& hmi) {
             bool modified = false;
             hmi.RunSelectionCommand(HmiSelectionCommand::Copy, modified);
             hmi.RunSelectionCommand(HmiSelectionCommand::Paste, modified);
             hmi.SyncAllDirectAddressTags();
             return modified;
         },
         "地址已变更，等待首次读取"},
        {"component insert",
         [&](RuntimeHmi& hmi) {
             AppExchangeHost host(hmi);
             std::string message;
             return InsertComponent(hmi, host, component, 300, 300, "", message);
         },
         "新导入，请核对绑定"},
        {"stepped alarm address",
         [](RuntimeHmi& hmi) {
             // With the address increment on, adding a rule after the one on tag 1 has to produce
             // a tag for the next address instead of reusing tag 1.
             hmi.editor_state->alarm_bit_address_increment = true;
             HmiAlarmRule rule;
             rule.id = 1;
             rule.tag_id = 1;
             rule.bit_alarm = true;
             hmi.alarms = {rule};
             bool modified = false;
             hmi.AddAlarmRule(modified);
             return modified;
         },
         "新增报警地址，等待通信读取"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Every way starts from its own project, so tags made by one cannot count for another.
        auto hmi = ProjectWithADevice();
        const std::size_t before = hmi->tags.size();
        ASSERT_TRUE(way.make(*hmi));
        ASSERT_GT(hmi->tags.size(), before) << "no tag was made";
        // New tags are expected at the end of the list, so the check starts at the old size: with
        // 2 tags before and 3 after, only index 2 is examined. The older ones are valid on purpose
        // and would fail.
        for (std::size_t i = before; i < hmi->tags.size(); ++i) {
            const HmiTag& made = hmi->tags.Records()[i];
            SCOPED_TRACE(made.name);
            ASSERT_EQ(made.source, kHmiSourceDevice);
            EXPECT_FALSE(made.valid);
            EXPECT_EQ(made.status, way.status);
        }
    }
}

}  // namespace
