// A subsystem reaches another subsystem's state only through the program's ports; these cases
// follow each crossing in the composed program, from the request to the state that acts on it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_test_support.h"
#include "app/check_windows_host.h"
#include "app/editor_windows_host.h"
#include "app/exchange_host.h"
#include "app/property_host.h"
#include "app/vector_host.h"
#include "checks/check_issues.h"
#include "checks/check_window_locate.h"
#include "checks/check_windows_state.h"
#include "comm/private_config_folder.h"
#include "display/display_state.h"
#include "editor/editor_state.h"
#include "exchange/component_file.h"
#include "exchange/component_library_state.h"
#include "exchange/component_test_support.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_support.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"
#include "support/temp_folder.h"
#include "vision/vision_state.h"

namespace {

// The editing windows ask the rest of the program through ports; each request must land in the
// state of the subsystem that acts on it.
TEST(ProgramPorts, CarryEachRequestToTheStateThatOwnsIt) {
    auto hmi = MakeHmi();
    AppEditorWindowsHost windows(*hmi);
    AppPropertyHost properties(*hmi);
    AppVectorHost vector(*hmi);

    hmi->SetRunning(true);
    ASSERT_TRUE(hmi->runtime_state->communication_on);
    windows.StopCommunication();
    EXPECT_FALSE(hmi->runtime_state->communication_on);
    EXPECT_TRUE(hmi->TakeStopRequest()) << "the run flag follows the stop";

    hmi->runtime_state->pending_writes[7] = 1;
    hmi->check_windows->connection_check_requested = false;
    windows.CommunicationReplaced();
    EXPECT_TRUE(hmi->runtime_state->pending_writes.empty());
    EXPECT_TRUE(hmi->check_windows->connection_check_requested);
    EXPECT_TRUE(hmi->check_windows->build_precheck_requested);

    hmi->check_windows->connection_check_open = false;
    hmi->check_windows->connection_check_requested = false;
    properties.RequestConnectionCheck();
    EXPECT_TRUE(hmi->check_windows->connection_check_open && hmi->check_windows->connection_check_requested);
    properties.OpenImageResources();
    EXPECT_TRUE(hmi->display_state->image_resources_open);

    hmi->component_library->component_drag_path = "pump.hmic";
    vector.DropComponentDrag();
    EXPECT_TRUE(hmi->component_library->component_drag_path.empty());
}

TEST(CheckWindowLocate, AWidgetFindingSelectsTheWidgetAloneOnItsPage) {
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    HmiWidget widget;
    widget.id = 12;
    widget.page_id = 4;
    hmi.widgets = {widget};
    hmi.editor_state->selected_widget_ids = {3, 7};
    hmi.current_page_id = 1;
    AppCheckWindowsHost host(hmi);
    EXPECT_TRUE(hmi::FindingWidgetExists(hmi, 12));
    hmi::LocateFindingWidget(host, 12);
    EXPECT_EQ(hmi.current_page_id, 4);
    EXPECT_EQ(hmi.editor_state->selected_widget_ids, std::vector<int>{12});
    EXPECT_EQ(hmi.editor_state->primary_widget_id, 12);
    EXPECT_FALSE(hmi.LocateWidget(99, 1));
    EXPECT_EQ(hmi.current_page_id, 4) << "a missing widget changes nothing";
    EXPECT_TRUE(hmi.editor_state->show_properties) << "the property panel comes forward";
}

TEST(CheckWindowLocate, APageFindingShowsThePageSettingsInFront) {
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.editor_state->selected_widget_ids = {3, 7};
    hmi.editor_state->primary_widget_id = 3;
    hmi.current_page_id = 1;
    AppCheckWindowsHost host(hmi);
    hmi::LocateFindingPage(hmi, host, 0);
    EXPECT_FALSE(hmi.editor_state->show_properties) << "no page, no locate";
    hmi::LocateFindingPage(hmi, host, 5);
    EXPECT_EQ(hmi.current_page_id, 5);
    EXPECT_TRUE(hmi.editor_state->selected_widget_ids.empty());
    EXPECT_EQ(hmi.editor_state->primary_widget_id, 0);
    EXPECT_TRUE(hmi.editor_state->show_properties) << "the property panel comes forward, as the other locates do";
}

// The designer as the program composes it: its requests go through the application's port to
// the subsystems that take them.
class DesignerComposition : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        hmi = MakeHmi();
    }

    PointerDriver driver{"运行页面编程器", [this] {
                             hmi->BeginEdit();
                             ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
                             ImGui::SetNextWindowSize(ImVec2(1200.0f, 780.0f));
                             hmi->DrawDesigner(modified);
                             hmi->CommitEdit();
                         }};

    std::unique_ptr<RuntimeHmi> hmi;
    bool modified = false;
};

TEST_F(DesignerComposition, BackToVisionRaisesTheOneShotCanvasRequest) {
    driver.Step();
    const ImGuiWindow* window = ImGui::FindWindowByName("运行页面编程器");
    ASSERT_NE(window, nullptr);
    const ImGuiID item = ImHashStr("返回视觉", 0, ImHashStr("##menubar", 0, window->ID));
    ASSERT_TRUE(driver.Click(item));
    EXPECT_TRUE(hmi->TakeCanvasRequest());
    EXPECT_FALSE(hmi->TakeCanvasRequest());
}

// A vision parameter write goes through the program's vision link: without a link the value is
// kept in the vision state for the link to come, with one it needs the key marked valid.
TEST(RuntimeComposition, VisionParameterWithoutALinkIsSimulated) {
    auto hmi = MakeHmi();
    HmiTag parameter;
    parameter.id = 3;
    parameter.source = kHmiSourceVisionParameter;
    parameter.address = "曝光";
    parameter.writable = true;
    hmi->tags = {parameter};
    EXPECT_TRUE(hmi->WriteTagValue(3, 12));
    EXPECT_EQ(hmi->vision_state->vision_parameter_values["曝光"], 12);
    hmi->vision_state->vision_write_value = [](const std::string&, double) { return true; };
    EXPECT_FALSE(hmi->WriteTagValue(3, 13)) << "the key is not marked valid by the link";
    EXPECT_EQ(hmi->FindTag(3)->status, "参数未连接，写入未发送");
    hmi->vision_state->vision_value_valid["曝光"] = true;
    EXPECT_TRUE(hmi->WriteTagValue(3, 13));
    EXPECT_EQ(hmi->FindTag(3)->status, "等待视觉参数写入确认");
}

// A running program with a field-write approved PLC behind a held widget: the held press is the
// display's, its release the runtime's stop.
class RuntimeCompositionHeldOutput : public PrivateConfigFolder {
protected:
    void SetUp() override {
        PrivateConfigFolder::SetUp();
        hmi = MakeHmi();
        HmiDevice device = UnreachableTcpDevice(1);
        device.name = "灌装线PLC";
        ApproveFieldWrites(device);
        hmi->devices.push_back(device);
        HmiTag tag = WritableRegisterTag(1, 1);
        tag.name = "灌装阀";
        hmi->tags = {tag};
        HmiWidget widget;
        widget.id = 7;
        widget.tag_id = 1;
        widget.click_action = 1;
        widget.click_value = 1.0;
        hmi->widgets.push_back(widget);
        hmi->SetRunning(true);
    }
    void TearDown() override {
        hmi->SetRunning(false);
        hmi.reset();
        PrivateConfigFolder::TearDown();
    }

    std::unique_ptr<RuntimeHmi> hmi;
};

// A device output held when communication stops is released by its stopping lane; the held
// widget tells what that lane reported, not a text of its own: nothing pressed, nothing released;
// a press carried out towards an unreachable PLC, a release that failed with its reason.
TEST_F(RuntimeCompositionHeldOutput, StoppingCommunicationTellsWhatTheLaneDidForAHeldDeviceOutput) {
    hmi->display_state->held_presses.Watch(1, 7, 1);
    hmi->SetRunning(false);
    EXPECT_TRUE(hmi->display_state->held_presses.Empty());
    ASSERT_FALSE(hmi->runtime_state->action_trace.empty());
    const HmiActionTraceEntry& last = hmi->runtime_state->action_trace.back();
    EXPECT_EQ(last.text, "松开（通信停止）：通信通道没有此输出的按下待松开，未写出松开值");
    EXPECT_EQ(last.level, 0);
    EXPECT_EQ(hmi->widgets[0].feedback_text, last.text);
    EXPECT_FALSE(hmi->widgets[0].feedback_accepted) << "nothing was written, so no reception to note";

    hmi->SetRunning(true);
    ASSERT_TRUE(hmi->WriteTagValue(1, 1.0, true)) << hmi->FindTag(1)->status;
    hmi->display_state->held_presses.Watch(1, 7, 1);
    hmi->SetRunning(false);
    const HmiActionTraceEntry& failed = hmi->runtime_state->action_trace.back();
    EXPECT_EQ(failed.text.rfind("松开（通信停止）：通信通道写松开值 0 失败，原因：连接被拒绝", 0), 0u) << failed.text;
    EXPECT_NE(failed.text.find("输出可能仍为 ON"), std::string::npos) << failed.text;
    EXPECT_EQ(failed.level, 2);
    EXPECT_EQ(hmi->widgets[0].feedback_text, failed.text);
}

// The composed program asks the access session, brought up to date, for the engineer role.
TEST(TagImportTest, AnImportNeedsAnEngineerSignedIn) {
    TempFolder folder("tag-import");
    const std::filesystem::path csv = folder.path() / "tags.csv";
    std::ofstream(csv, std::ios::binary) << "name,address\nA,D1\n";
    const std::unique_ptr<RuntimeHmi> app = MakeHmi();
    HmiDevice device;
    device.id = 1;
    device.name = "PLC 1";
    app->devices = {device};
    app->runtime_state->access_session.ApplyConfig(LoginRequiredConfig());
    int imported = -7;
    std::string error;
    EXPECT_FALSE(app->ImportTagFile(csv, 1, imported, error));
    EXPECT_EQ(error, "导入标签需要工程师或管理员登录");
    EXPECT_TRUE(app->tags.empty());
}

// The composed program: a running line keeps its rules, and an import drops the live states.
TEST(AlarmRulesCsvComposition, ImportIsRefusedWhileCommunicationRunsAndClearsLiveStatesOtherwise) {
    TempFolder folder{"alarm-csv"};
    const std::unique_ptr<RuntimeHmi> hmi = MakeHmi();
    // The alarm CSV tests' tags: a bit on M7000 and two words on D100 and D200 of device 1.
    const std::pair<const char*, int> tags[] = {
        {"M7000", kHmiValueBool}, {"D100", kHmiValueInt16}, {"D200", kHmiValueInt16}};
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

// A numeric input reading D10 and writing D20, and a button on D30 for both, on device 7.
void AddDirectAddressWidgets(RuntimeHmi& hmi) {
    HmiWidget input;
    input.id = 5;
    input.type = kHmiWidgetNumericInput;
    input.direct_address = true;
    input.same_rw = false;
    input.read_device = input.write_device = 7;
    input.read_address = 10;
    input.write_address = 20;
    HmiWidget button = input;
    button.id = 6;
    button.type = kHmiWidgetButton;
    button.same_rw = true;
    button.read_address = 30;
    hmi.widgets.push_back(input);
    hmi.widgets.push_back(button);
    hmi.next_widget_id = 7;
    hmi.SyncAllDirectAddressTags();
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

const HmiTag* TagById(const HmiProjectModel& hmi, int id) {
    for (const HmiTag& tag : hmi.tags)
        if (tag.id == id) return &tag;
    return nullptr;
}

// The exchange inserts the widgets; the designer's sync, reached through the program's port, makes
// their hidden tags; the saved project opens with nothing for the sync or the checks to mend.
TEST(ComponentFileInTheProgram, DirectAddressWidgetsArriveWithExactlyTheHiddenTagsTheyUse) {
    TempFolder folder{"rididod-component"};
    RuntimeHmi source(hmi::CreateDeviceSession);
    FillComponentSource(source, folder.path());
    AddDirectAddressWidgets(source);
    ASSERT_EQ(source.tags.size(), 5u) << "two plain tags and three hidden ones";
    source.editor_state->selected_widget_ids = {5, 6};
    const std::filesystem::path direct = folder.path() / "直接地址.hmic";
    std::string message;
    ASSERT_TRUE(ExportComponentFile(source, source.editor_state->selected_widget_ids, direct, message)) << message;

    RuntimeHmi target(hmi::CreateDeviceSession);
    target.NewProject();
    target.widgets.clear();
    target.current_page_id = target.pages.front().id;
    AppExchangeHost host(target);
    ASSERT_TRUE(InsertComponent(target, host, direct, 40, 40, "", message)) << message;
    ASSERT_TRUE(InsertComponent(target, host, direct, 200, 40, "", message)) << message;
    const std::filesystem::path saved = folder.path() / "目标.hmi";
    ASSERT_TRUE(target.SaveProject(saved, message, HmiBackupPolicy{false, 10})) << message;
    auto reopened = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    ASSERT_TRUE(reopened->OpenProject(saved, message)) << message;
    // An editing frame's sync finds nothing to add or remove.
    reopened->SyncAllDirectAddressTags();

    std::map<int, std::string> expected;
    for (const HmiWidget& widget : reopened->widgets) {
        ASSERT_TRUE(widget.direct_address);
        const std::string prefix = "@控件" + std::to_string(widget.id);
        expected[widget.tag_id] = prefix + "_读";
        if (!widget.same_rw) expected[widget.write_tag_id] = prefix + "_写";
        const HmiTag* read = TagById(*reopened, widget.tag_id);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->device_id, reopened->devices[widget.id < reopened->widgets[2].id ? 0 : 1].id);
    }
    std::map<int, std::string> hidden;
    for (const HmiTag& tag : reopened->tags)
        if (StartsWith(tag.name, "@控件")) hidden[tag.id] = tag.name;
    EXPECT_EQ(hidden, expected) << "every hidden tag is used by its own widget, and only those exist";
    EXPECT_EQ(reopened->tags.size(), 6u);
    for (const HmiPrecheckIssue& issue : reopened->PrecheckProject())
        EXPECT_EQ(issue.message.find("@控件"), std::string::npos) << issue.scope << " · " << issue.message;

    ASSERT_TRUE(target.Undo());
    EXPECT_EQ(target.tags.size(), 3u) << "the second insertion's hidden tags go with its undo step";
}

}  // namespace
