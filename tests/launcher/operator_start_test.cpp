// The engineer (root) saves a project with pictures, in its assets folder and in a folder made by
// hand; the operator (nobody) checks it with the real RididodRun and starts it under Xvfb. The
// operator's start takes every picture, shows them, and leaves the engineer's files, folders and
// modes as they were.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "model/project/project_model_test_support.h"
#include "model/project_io/project_document_writer.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/storage/backup_policy.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"
#include "support/as_nobody.h"
#include "support/folder_tree.h"
#include "support/solid_bmp.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kGreen = 0x00FF00;

HmiWidget PictureWidget(TestProjectModel& model, const std::string& reference, float x) {
    HmiWidget picture;
    picture.id = model.next_widget_id++;
    picture.page_id = model.current_page_id;
    picture.type = kHmiWidgetImage;
    picture.image_path = reference;
    picture.x = x;
    picture.y = 100.0f;
    picture.width = 200.0f;
    picture.height = 200.0f;
    return picture;
}

// The engineer's project: saved by the program (its picture goes to line1.assets under its
// digest), then given a second picture in a folder of the engineer's own that the group may write.
fs::path EngineerSaves(const fs::path& plant) {
    fs::create_directories(plant / "incoming");
    std::ofstream(plant / "incoming" / "logo.bmp", std::ios::binary) << SolidBmp(32, kMagenta);
    TestProjectModel model;
    model.widgets.push_back(PictureWidget(model, (plant / "incoming" / "logo.bmp").string(), 100.0f));
    const fs::path project = plant / "line1.hmi";
    std::string error;
    EXPECT_TRUE(SaveProjectFile(model, HmiAccessConfig{}, project, error, HmiBackupPolicy{})) << error;
    fs::remove_all(plant / "incoming");

    TestProjectModel saved;
    std::string stored;
    for (const auto& entry : fs::directory_iterator(plant / "line1.assets"))
        stored = "line1.assets/" + entry.path().filename().string();
    saved.widgets.push_back(PictureWidget(saved, stored, 100.0f));
    saved.widgets.push_back(PictureWidget(saved, "img/b.bmp", 500.0f));
    fs::create_directory(plant / "img");
    std::ofstream(plant / "img" / "b.bmp", std::ios::binary) << SolidBmp(32, kGreen);
    EXPECT_EQ(::chmod((plant / "img").c_str(), 0775), 0);
    std::ofstream(project, std::ios::binary | std::ios::trunc) << ProjectDocumentText(
        ProjectDocumentWriter(saved, HmiAccessConfig{}, UnchangedImageReferences(ProjectImageReferences(saved))));
    return project;
}

std::map<std::string, std::string> EngineerFilesState(const fs::path& plant) {
    std::map<std::string, std::string> state = ObjectsBelow(plant);
    struct stat info {};
    EXPECT_EQ(::stat(plant.c_str(), &info), 0);
    state["."] = std::to_string(info.st_uid) + ":" + std::to_string(info.st_mode);
    return state;
}

std::size_t PixelsOfColour(const std::vector<std::uint32_t>& screen, std::uint32_t colour) {
    std::size_t count = 0;
    for (const std::uint32_t pixel : screen) count += (pixel & 0xFFFFFF) == colour;
    return count;
}

TEST(OperatorStart, TheOperatorRunsTheEngineersProjectAndWritesNothingOfIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    TempFolder root("rididod-operator");
    const fs::path plant = root.path() / "plant";
    fs::create_directory(plant);
    EngineerSaves(plant);
    // The build may lie where nobody cannot enter (a clone in a private folder): nobody takes the
    // programs from a folder it can read.
    const fs::path programs = root.path() / "programs";
    fs::create_directory(programs);
    for (const char* name : {"Rididod", "RididodRun", "RididodSvgRender"})
        fs::copy_file(BuiltProgramsFolder() / name, programs / name);
    RunAsNobody(root.path(), "OperatorStartAsNobody.DISABLED_ChecksAndStarts");
}

TEST(OperatorStartAsNobody, DISABLED_ChecksAndStarts) {
    ASSERT_NE(NobodyFolder(), nullptr);
    const fs::path plant = fs::path(NobodyFolder()) / "plant";
    const fs::path project = plant / "line1.hmi";
    const std::map<std::string, std::string> before = EngineerFilesState(plant);

    const fs::path programs = fs::path(NobodyFolder()) / "programs";
    WorkbenchSandbox sandbox(programs);
    fs::copy_file(programs / "RididodRun", sandbox.app() / "RididodRun");
    const auto launch = [&](const std::vector<std::string>& arguments) {
        return WaitForExit(sandbox.StartProgram(sandbox.app() / "RididodRun", arguments), kProgramStepLimit);
    };
    EXPECT_EQ(launch({"--verify-snapshot", "--project", project.string()}), 0) << sandbox.output();
    EXPECT_EQ(EngineerFilesState(plant), before);

    VirtualDisplay display(1280, 800);
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    sandbox.set_display(display.name());
    ASSERT_EQ(launch({"--project", project.string(), "--no-auto-start"}), 0) << sandbox.output();
    pid_t runtime = 0;
    ASSERT_TRUE(WaitUntil([&] { return (runtime = ProcessOf(sandbox.program())) != 0; }, kProgramStepLimit));
    ASSERT_NE(display.AwaitDrawnWindow(runtime), 0u);
    // Both pictures reach the page: the stored one and the one in the engineer's own folder.
    int width = 0;
    int height = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::vector<std::uint32_t> screen = display.Screen(width, height);
            return PixelsOfColour(screen, kMagenta) > 1000 && PixelsOfColour(screen, kGreen) > 1000;
        },
        kProgramStepLimit))
        << sandbox.LogText();
    ::kill(runtime, SIGTERM);
    if (!WaitUntil([&] { return ProcessOf(sandbox.program()) == 0; }, kProgramStepLimit)) ::kill(runtime, SIGKILL);
    EXPECT_EQ(EngineerFilesState(plant), before);
}

}  // namespace
