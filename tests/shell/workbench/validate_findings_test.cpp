// The real program's headless pre-run check over project files written by our own saver: a
// blocking finding of any kind answers 67, warnings alone answer 0, and nothing is written.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "model/storage/backup_policy.h"
#include "shell/workbench/workbench_sandbox.h"

namespace {

struct CorpusProject {
    const char* name;
    std::function<void(RuntimeHmi&)> change;
    int exit_code;
};

std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

HmiWidget& AddWidget(RuntimeHmi& hmi, int type)
{
    HmiWidget widget;
    widget.id = hmi.next_widget_id++;
    widget.page_id = hmi.current_page_id;
    widget.type = type;
    hmi.widgets.push_back(widget);
    return hmi.widgets.back();
}

HmiTag& AddDeviceTag(RuntimeHmi& hmi, bool writable)
{
    if (hmi.devices.empty()) {
        hmi.devices.push_back(HmiDevice{});
        hmi.devices.back().id = hmi.next_device_id++;
    }
    HmiTag tag;
    tag.id = hmi.next_tag_id++;
    tag.source = 3;
    tag.device_id = hmi.devices.front().id;
    tag.address = "4X10";
    tag.writable = writable;
    hmi.tags.push_back(tag);
    return hmi.tags.back();
}

const std::vector<CorpusProject>& Corpus()
{
    static const std::vector<CorpusProject> corpus = {
        {"template", [](RuntimeHmi&) {}, 0},
        {"write-lock-warning-only", [](RuntimeHmi& hmi) { AddDeviceTag(hmi, true); }, 0},
        {"start-page-is-popup",
         [](RuntimeHmi& hmi) {
             HmiPage popup;
             popup.id = hmi.next_page_id++;
             popup.name = "弹窗";
             popup.popup = true;
             hmi.pages.push_back(popup);
             hmi.current_page_id = popup.id;
         },
         67},
        {"binding-to-deleted-tag", [](RuntimeHmi& hmi) { AddWidget(hmi, 1).tag_id = 9999; }, 67},
        {"device-event-writes",
         [](RuntimeHmi& hmi) {
             AddDeviceTag(hmi, false);
             hmi.devices.front().on_online.action = 1;
         },
         67},
        {"serial-port-shared",
         [](RuntimeHmi& hmi) {
             for (int i = 0; i < 2; ++i) {
                 HmiDevice device;
                 device.id = hmi.next_device_id++;
                 device.transport = 1;
                 device.serial_port = "COM3";
                 hmi.devices.push_back(device);
             }
         },
         67},
        {"page-name-repeated",
         [](RuntimeHmi& hmi) {
             HmiPage page = hmi.pages.front();
             page.id = hmi.next_page_id++;
             hmi.pages.push_back(page);
         },
         67},
        {"alarm-bit-out-of-range",
         [](RuntimeHmi& hmi) {
             HmiAlarmRule rule;
             rule.id = hmi.next_alarm_id++;
             rule.tag_id = AddDeviceTag(hmi, false).id;
             rule.bit_index = 16;
             hmi.alarms.push_back(rule);
         },
         67},
        {"trend-enabled-without-tags", [](RuntimeHmi& hmi) { hmi.trend.enabled = true; }, 67},
        // Without the vision program nothing can say whether the key exists: a warning only.
        {"widgets-bound-to-vision-keys",
         [](RuntimeHmi& hmi) {
             HmiTag result;
             result.id = hmi.next_tag_id++;
             result.source = 1;
             result.address = "flow1.area";
             HmiTag parameter = result;
             parameter.id = hmi.next_tag_id++;
             parameter.source = 2;
             parameter.address = "flow1.threshold";
             parameter.writable = true;
             hmi.tags.push_back(result);
             hmi.tags.push_back(parameter);
             AddWidget(hmi, 1).tag_id = result.id;
             HmiWidget& input = AddWidget(hmi, 2);
             input.tag_id = parameter.id;
             input.same_rw = true;
         },
         0},
        {"navigation-target-missing",
         [](RuntimeHmi& hmi) {
             HmiWidget& button = AddWidget(hmi, 4);
             button.button_action = 4;
             button.target_page_id = 999;
         },
         67},
    };
    return corpus;
}

std::filesystem::path SaveCorpusProject(const WorkbenchSandbox& sandbox, const CorpusProject& entry)
{
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.CreateFromTemplate(1);
    entry.change(hmi);
    const std::filesystem::path file = sandbox.work() / (std::string(entry.name) + ".hmi");
    std::string error;
    EXPECT_TRUE(hmi.SaveProject(file, error, HmiBackupPolicy{})) << entry.name << ": " << error;
    return file;
}

}  // namespace

TEST(ValidateFindings, BlockingFindingsAnswer67AndWarningsPass)
{
    WorkbenchSandbox sandbox;
    std::vector<std::filesystem::path> files;
    for (const CorpusProject& entry : Corpus())
        files.push_back(SaveCorpusProject(sandbox, entry));
    std::vector<std::string> saved;
    for (const std::filesystem::path& file : files)
        saved.push_back(ReadBytes(file));
    const auto before = sandbox.Tree();
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(sandbox.Run({"--validate-project", "--project", files[i].string()}), Corpus()[i].exit_code)
            << Corpus()[i].name;
        EXPECT_EQ(sandbox.output(), "") << Corpus()[i].name;
        EXPECT_EQ(ReadBytes(files[i]), saved[i]) << Corpus()[i].name;
    }
    EXPECT_EQ(sandbox.Tree(), before);
}

// An image that went missing after the save blocks the run; nothing else about it changed.
TEST(ValidateFindings, AMissingImageFileBlocks)
{
    WorkbenchSandbox sandbox;
    std::ofstream(sandbox.work() / "logo.png", std::ios::binary) << "\x89PNG\r\n\x1a\n";
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.CreateFromTemplate(1);
    hmi.project_path = sandbox.work();
    AddWidget(hmi, 9).image_path = "logo.png";
    const std::filesystem::path file = sandbox.work() / "picture.hmi";
    std::string error;
    ASSERT_TRUE(hmi.SaveProject(file, error, HmiBackupPolicy{})) << error;
    EXPECT_EQ(sandbox.Run({"--validate-project", "--project", file.string()}), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox.work()))
        if (entry.is_regular_file() && entry.path().extension() == ".png" && entry.path().parent_path() != sandbox.work())
            std::filesystem::remove(entry.path());
    EXPECT_EQ(sandbox.Run({"--validate-project", "--project", file.string()}), 67);
}
