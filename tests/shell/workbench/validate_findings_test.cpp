// The real program's headless pre-run check over project files written by our own saver: a
// blocking finding of any kind answers 67 and is named on standard error, warnings alone answer 0
// silently, and nothing is written.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "model/project/project_model_test_support.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_sandbox.h"
#include "support/file_text.h"

namespace {

// Each row of a table names a project, a change to make to it and the exit code expected. The
// change is applied to a fresh template project, which is saved into the sandbox under the row's
// name and then handed to the program with --validate-project. All projects are saved, and their
// text and the sandbox's tree recorded, before the first run, so that a write by any run shows up
// as a difference. The second test instead runs the check twice on one project, removing its
// stored image in between.
struct CorpusProject {
    const char* name;
    std::function<void(HmiProjectModel&)> change;
    int exit_code;
};

// The widget lands on the model's current page. The reference points into the model's widget
// vector, so it must be used before another widget is added, which may move the elements.
HmiWidget& AddWidget(HmiProjectModel& model, int type) {
    HmiWidget widget;
    widget.id = model.next_widget_id++;
    widget.page_id = model.current_page_id;
    widget.type = type;
    model.widgets.push_back(widget);
    return model.widgets.back();
}

// A device is added only when the model has none; the tag is then bound to the first device. The
// reference lasts only until the next tag is added.
HmiTag& AddDeviceTag(HmiProjectModel& model, bool writable) {
    if (model.devices.empty()) {
        model.devices.push_back(HmiDevice{});
        model.devices.back().id = model.next_device_id++;
    }
    HmiTag tag;
    tag.id = model.next_tag_id++;
    tag.source = 3;
    tag.device_id = model.devices.front().id;
    tag.address = "4X10";
    tag.writable = writable;
    model.tags.push_back(tag);
    return model.tags.back();
}

// Built once, on the first call, so every call sees the same rows in the same order and an index
// into the saved files also fits here.
const std::vector<CorpusProject>& Corpus() {
    static const std::vector<CorpusProject> corpus = {
        {"template", [](HmiProjectModel&) {}, 0},
        {"write-lock-warning-only", [](HmiProjectModel& model) { AddDeviceTag(model, true); }, 0},
        {"start-page-is-popup",
         [](HmiProjectModel& model) {
             HmiPage popup;
             popup.id = model.next_page_id++;
             popup.name = "弹窗";
             popup.popup = true;
             model.pages.push_back(popup);
             model.current_page_id = popup.id;
         },
         67},
        {"binding-to-deleted-tag", [](HmiProjectModel& model) { AddWidget(model, 1).tag_id = 9999; }, 67},
        {"device-event-writes",
         [](HmiProjectModel& model) {
             // Called for the device it guarantees as well as the tag: without one, front() on the
             // next line would have nothing to refer to.
             AddDeviceTag(model, false);
             model.devices.front().on_online.action = 1;
         },
         67},
        {"serial-port-shared",
         [](HmiProjectModel& model) {
             for (int i = 0; i < 2; ++i) {
                 HmiDevice device;
                 device.id = model.next_device_id++;
                 device.transport = 1;
                 device.serial_port = "COM3";
                 model.devices.push_back(device);
             }
         },
         67},
        {"page-name-repeated",
         [](HmiProjectModel& model) {
             // A copy, since only the id may differ: the name stays equal to the first page's,
             // which is the finding wanted.
             HmiPage page = model.pages.front();
             page.id = model.next_page_id++;
             model.pages.push_back(page);
         },
         67},
        {"alarm-bit-out-of-range",
         [](HmiProjectModel& model) {
             HmiAlarmRule rule;
             rule.id = model.next_alarm_id++;
             rule.tag_id = AddDeviceTag(model, false).id;
             rule.bit_index = 16;
             model.alarms.push_back(rule);
         },
         67},
        {"trend-enabled-without-tags", [](HmiProjectModel& model) { model.trend.enabled = true; }, 67},
        // Without the vision program nothing can say whether the key exists: a warning only.
        {"widgets-bound-to-vision-keys",
         [](HmiProjectModel& model) {
             HmiTag result;
             result.id = model.next_tag_id++;
             result.source = 1;
             result.address = "flow1.area";
             HmiTag parameter = result;
             parameter.id = model.next_tag_id++;
             parameter.source = 2;
             parameter.address = "flow1.threshold";
             parameter.writable = true;
             model.tags.push_back(result);
             model.tags.push_back(parameter);
             // The id is set in the same statement because the next AddWidget may move this
             // widget.
             AddWidget(model, 1).tag_id = result.id;
             HmiWidget& input = AddWidget(model, 2);
             input.tag_id = parameter.id;
             input.same_rw = true;
         },
         0},
        {"navigation-target-missing",
         [](HmiProjectModel& model) {
             HmiWidget& button = AddWidget(model, 4);
             button.button_action = 4;
             button.target_page_id = 999;
         },
         67},
    };
    return corpus;
}

// Row names must differ, or a later save would replace an earlier file. A failed save is reported
// but the path is still returned, keeping the file list in step with the table.
std::filesystem::path SaveCorpusProject(const WorkbenchSandbox& sandbox, const CorpusProject& entry) {
    TestProjectModel model;
    model.CreateFromTemplate(1);
    entry.change(model);
    const std::filesystem::path file = sandbox.work() / (std::string(entry.name) + ".hmi");
    std::string error;
    EXPECT_TRUE(SaveSessionProject(model, file, error)) << entry.name << ": " << error;
    return file;
}

}  // namespace

TEST(ValidateFindings, BlockingFindingsAnswer67AndWarningsPass) {
    WorkbenchSandbox sandbox;
    std::vector<std::filesystem::path> files;
    for (const CorpusProject& entry : Corpus()) files.push_back(SaveCorpusProject(sandbox, entry));
    std::vector<std::string> saved;
    for (const std::filesystem::path& file : files) saved.push_back(ReadText(file));
    const auto before = sandbox.Tree();
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(sandbox.Run({"--validate-project", "--project", files[i].string()}), Corpus()[i].exit_code)
            << Corpus()[i].name;
        if (Corpus()[i].exit_code == 0) {
            // A pass prints its warnings alone, each a line of its own.
            std::istringstream lines(sandbox.output());
            // Searching backwards from position 0 can match only at the line's start, so 0 means
            // the line begins with the prefix. With no output at all the loop does not run, and
            // the row passes.
            for (std::string line; std::getline(lines, line);)
                EXPECT_EQ(line.rfind("警告：", 0), 0u) << Corpus()[i].name << ": " << line;
        } else
            EXPECT_NE(sandbox.output().find(" - "), std::string::npos)
                << Corpus()[i].name << ": what blocks is named, scope and message: " << sandbox.output();
        EXPECT_EQ(ReadText(files[i]), saved[i]) << Corpus()[i].name;
    }
    EXPECT_EQ(sandbox.Tree(), before);
}

// An image that went missing after the save blocks the run; nothing else about it changed.
TEST(ValidateFindings, AMissingImageFileBlocks) {
    WorkbenchSandbox sandbox;
    // Eight bytes, the PNG signature alone, written in binary mode so that the line endings in it
    // stay as they are. The temporary stream closes the file at the end of this statement, before
    // the save.
    std::ofstream(sandbox.work() / "logo.png", std::ios::binary) << "\x89PNG\r\n\x1a\n";
    TestProjectModel model;
    model.CreateFromTemplate(1);
    model.SetProjectFile(sandbox.work() / "picture.hmi");
    AddWidget(model, 9).image_path = "logo.png";
    const std::filesystem::path file = sandbox.work() / "picture.hmi";
    std::string error;
    ASSERT_TRUE(SaveSessionProject(model, file, error)) << error;
    // The same project passes while its image is there, so the 67 below comes from the removal.
    EXPECT_EQ(sandbox.Run({"--validate-project", "--project", file.string()}), 0);
    // Only PNG files in subfolders go; logo.png beside the project stays. The check must therefore
    // miss the stored image even though the original is still present.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sandbox.work()))
        if (entry.is_regular_file() && entry.path().extension() == ".png" &&
            entry.path().parent_path() != sandbox.work())
            std::filesystem::remove(entry.path());
    EXPECT_EQ(sandbox.Run({"--validate-project", "--project", file.string()}), 67);
    EXPECT_NE(sandbox.output().find("控件图片 - 工程图片资源不存在或不可读：picture.assets/"), std::string::npos)
        << sandbox.output();
}
