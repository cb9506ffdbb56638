// The alarm rule editor on the real workbench, driven with the pointer on an Xvfb display of the
// test's own: rules added in series with bit-address stepping, a search that lists one of them,
// and the rules exported through the in-app dialog. Positions are those of a 1200 x 800 editor
// window at the screen's top left corner.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

using std::chrono::seconds;
namespace fs = std::filesystem;

class AlarmEditorSession : public WorkbenchSessionTest<1280, 860> {
protected:
    AlarmEditorSession() : WorkbenchSessionTest(1200, 800) {}

    // A project with one device, a BOOL tag at M7000 and one bit alarm rule on it.
    fs::path WriteProject() const {
        TestProjectModel model;
        model.CreateSampleProject();
        HmiDevice device;
        device.id = 1;
        device.name = "PLC 1";
        model.devices = {device};
        model.next_device_id = 2;
        HmiTag tag;
        tag.id = model.next_tag_id++;
        tag.name = "急停";
        tag.source = kHmiSourceDevice;
        tag.device_id = 1;
        tag.address = "M7000";
        tag.value_type = kHmiValueBool;
        model.tags.push_back(tag);
        HmiAlarmRule rule;
        rule.id = 1;
        rule.tag_id = tag.id;
        rule.group = "A线";
        rule.content = "急停按下";
        model.alarms = {rule};
        model.next_alarm_id = 2;
        const fs::path file = sandbox_.work() / "alarms.hmi";
        fs::create_directories(sandbox_.work());
        std::string error;
        EXPECT_TRUE(SaveSessionProject(model, file, error)) << error;
        return file;
    }
};

TEST_F(AlarmEditorSession, AddsRulesInSeriesAndExportsThem) {
    const fs::path project = WriteProject();
    running_ = sandbox_.Start({"--project", project.string()});
    ASSERT_NE(display_->AwaitDrawnWindow(running_), 0ul);
    ASSERT_TRUE(AwaitStillScreen());
    Click(157, 132);  // the palette's "报警配置"
    Click(287, 112);  // "位地址自动 +1"
    Click(109, 112);  // "新增报警", twice
    Click(109, 112);
    Click(200, 207);  // the search field
    Type("m7002");
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("alarm_editor_2_search");
    Click(268, 242);  // "清除筛选"
    // "导出规则CSV…": the in-app dialog proposes the file name in the project's folder.
    ASSERT_TRUE(display_->ClickAndAwaitChange(130, 147, kShadedStrip)) << "no save dialog";
    display_->Key("Return");
    const fs::path exported = sandbox_.work() / "HMI-报警规则.csv";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(exported); }, kProgramStepLimit)) << sandbox_.LogText();
    EXPECT_TRUE(AwaitStillScreen());
    Screenshot("alarm_editor_3_exported");

    std::ifstream file(exported, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const char* row : {"\r\n1,1,\"A线\",1,", "\r\n2,1,\"A线\",1,", "\r\n3,1,\"A线\",1,"})
        EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
    for (const char* address : {"\"M7000\"", "\"M7001\"", "\"M7002\""})
        EXPECT_NE(text.find(address), std::string::npos) << address << "\n" << text;
    // The project is left unsaved; the fixture ends the program.
}

}  // namespace
