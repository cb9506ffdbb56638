// Editing commands whose effect reaches past the editor: the offline preview is a second
// application object, the alarm rules import drops the runtime's live alarms, and replacing the
// project empties the editor's clipboard.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "display/display_state.h"
#include "editor/editor_state.h"
#include "editor/placed_widget.h"
#include "editor/selection_command.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_support.h"
#include "support/temp_folder.h"

namespace {

// An edited project with a login-required configuration and a writable PLC tag.
std::unique_ptr<RuntimeHmi> EditedProject() {
    auto hmi = MakeHmi();
    hmi->devices.push_back(UnreachableTcpDevice(1));
    hmi->tags = {WritableRegisterTag(1, 1)};
    hmi->runtime_state->access_session.ApplyConfig(LoginRequiredConfig());
    hmi->project_path = "/plant/line.hmi";
    hmi->display_state->load_image = [](const std::filesystem::path&) { return HmiImage{}; };
    hmi->widgets.clear();
    PlaceWidget(*hmi, 1, hmi->current_page_id, 10, 10);
    return hmi;
}

TEST(OfflinePreview, IsADisconnectedCopyWhereEveryRoleIsGranted) {
    auto hmi = EditedProject();
    ASSERT_FALSE(hmi->runtime_state->access_session.HasRole(kHmiRoleEngineer));
    hmi->OpenOfflinePreview();
    RuntimeHmi* preview = hmi->offline_preview_instance.get();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->runtime_state->offline_preview);
    EXPECT_TRUE(preview->editor_state->preview_window_open);
    EXPECT_EQ(preview->current_page_id, hmi->current_page_id);
    EXPECT_TRUE(preview->runtime_state->access_session.HasRole(kHmiRoleAdministrator));
    EXPECT_EQ(preview->project_path, hmi->project_path);
    EXPECT_TRUE(static_cast<bool>(preview->display_state->load_image));
    EXPECT_TRUE(preview->widgets == hmi->widgets);

    EXPECT_TRUE(preview->WriteTagValue(1, 7));
    EXPECT_EQ(preview->FindTag(1)->value, 7);
    EXPECT_EQ(preview->FindTag(1)->status, "离线模拟");
    EXPECT_TRUE(preview->runtime_state->pending_writes.empty()) << "nothing is queued for a device";
    EXPECT_EQ(hmi->FindTag(1)->value, 0) << "the edited project keeps its value";
}

TEST(OfflinePreview, OpeningAgainTakesTheEditsMadeSince) {
    auto hmi = EditedProject();
    hmi->OpenOfflinePreview();
    hmi->offline_preview_instance->editor_state->preview_window_open = false;
    hmi->FindWidget(1)->x = 300;
    EXPECT_FLOAT_EQ(hmi->offline_preview_instance->FindWidget(1)->x, 10) << "an open preview does not follow edits";
    hmi->OpenOfflinePreview();
    ASSERT_NE(hmi->offline_preview_instance, nullptr);
    EXPECT_FLOAT_EQ(hmi->offline_preview_instance->FindWidget(1)->x, 300);
    EXPECT_TRUE(hmi->offline_preview_instance->editor_state->preview_window_open);
}

// The composed program: a running line keeps its rules, and an import drops the live states.
TEST(AlarmRulesCsvComposition, ImportIsRefusedWhileCommunicationRunsAndClearsLiveStatesOtherwise) {
    TempFolder folder{"alarm-csv"};
    const std::unique_ptr<RuntimeHmi> hmi = MakeHmi();
    // The alarm CSV tests' tags: a bit on M7000 and two words on D100 and D200 of device 1.
    const std::pair<const char*, int> tags[] = {{"M7000", kHmiValueBool}, {"D100", kHmiValueInt16},
                                                {"D200", kHmiValueInt16}};
    for (const auto& [address, value_type] : tags) {
        HmiTag tag;
        tag.id = static_cast<int>(hmi->tags.size()) + 1;
        tag.name = "变量" + std::to_string(tag.id);
        tag.source = kHmiSourceDevice;
        tag.device_id = 1;
        tag.address = address;
        tag.value_type = value_type;
        hmi->tags.push_back(tag);
    }
    HmiAlarmRule rule;
    rule.id = 1;
    rule.tag_id = 2;
    rule.content = "运行中";
    hmi->alarms = {rule};
    hmi->runtime_state->alarm_runtime.states[1].active = true;
    hmi->runtime_state->alarm_runtime.PushEvent(1, 1, "D100", "运行中", "2026-01-01 00:00:00");
    const std::filesystem::path path = folder.path() / "live.csv";
    std::ofstream(path, std::ios::binary)
        << "id,enabled,group,severity,tag_id,tag_address,bit_alarm,bit_index,trigger_value,compare_operator,"
           "compare_source,compare_constant,compare_tag_id,compare_tag_address,content,content_color\r\n"
           "2,1,\"默认\",1,2,\"D100\",0,0,1,0,0,10,0,\"\",\"报警\",4280232243\r\n";
    int imported = 0;
    std::string error;

    hmi->runtime_state->communication_on = true;
    EXPECT_FALSE(hmi->ImportAlarmRulesCsv(path, false, imported, error));
    EXPECT_EQ(error, "通信运行中不能导入报警规则；请先停止通信");
    EXPECT_EQ(hmi->alarms.size(), 1u);
    EXPECT_TRUE(hmi->runtime_state->alarm_runtime.states.at(1).active);

    hmi->runtime_state->communication_on = false;
    const std::uint64_t generation = hmi->edit_generation;
    EXPECT_TRUE(hmi->ImportAlarmRulesCsv(path, false, imported, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(hmi->alarms.size(), 2u);
    EXPECT_TRUE(hmi->runtime_state->alarm_runtime.states.empty());
    EXPECT_TRUE(hmi->runtime_state->alarm_runtime.events.empty());
    EXPECT_EQ(hmi->edit_generation, generation + 1);
}

bool RunCommand(RuntimeHmi& hmi, HmiSelectionCommand command) {
    bool modified = false;
    hmi.RunSelectionCommand(command, modified);
    return modified;
}

// A button copied in one project names that project's tag, page, alarm and macro ids; whatever
// project replaces it, nothing is left to paste.
TEST(SelectionCommandsComposition, ReplacingTheProjectEmptiesTheClipboard) {
    TempFolder folder("clipboard");
    const std::filesystem::path other = folder.path() / "other.hmi";
    {
        RuntimeHmi saved(hmi::CreateDeviceSession);
        saved.NewProject();
        std::string error;
        ASSERT_TRUE(saved.SaveProject(other, error, HmiBackupPolicy{false, 0})) << error;
    }
    using Replace = std::function<bool(RuntimeHmi&)>;
    const std::vector<std::pair<const char*, Replace>> replacements = {
        {"open", [&](RuntimeHmi& h) {
             std::string error;
             return h.OpenProject(other, error);
         }},
        {"new", [](RuntimeHmi& h) {
             h.NewProject();
             return true;
         }},
        {"new on canvas", [](RuntimeHmi& h) {
             std::string message;
             return h.CreateProjectOnCanvas(0, 1024.0f, 768.0f, true, message);
         }},
    };
    for (const auto& [what, replace] : replacements) {
        SCOPED_TRACE(what);
        const std::unique_ptr<RuntimeHmi> hmi = MakeHmi();
        hmi->pages.clear();
        for (int id : {1, 2}) {
            HmiPage page;
            page.id = id;
            hmi->pages.push_back(page);
        }
        hmi->widgets.clear();
        hmi->current_page_id = 1;
        HmiWidget& button = PlaceWidget(*hmi, 1, 1, 100, 100);
        button.type = kHmiWidgetButton;
        button.tag_id = 7;
        button.click_tag_id = 7;
        button.click_macro_id = 3;
        hmi->editor_state->selected_widget_ids = {1};
        RunCommand(*hmi, HmiSelectionCommand::Copy);
        ASSERT_EQ(hmi->editor_state->clipboard.size(), 1u);
        ASSERT_TRUE(replace(*hmi));
        EXPECT_TRUE(hmi->editor_state->clipboard.empty());
        const std::size_t widgets = hmi->widgets.size();
        EXPECT_FALSE(RunCommand(*hmi, HmiSelectionCommand::Paste));
        EXPECT_EQ(hmi->widgets.size(), widgets);
    }
}

}  // namespace
