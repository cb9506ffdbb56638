// A picture's whole journey as its user makes it, on an Xvfb display of the test's own: chosen for
// the page in the editor's "图片资源" window, saved, the editor closed and the project opened
// again by its full path, the picture on screen each time; then RididodRun starts the project,
// named as the user named it, against a pymodbus server, and the locked runtime shows the picture
// and the polled values. A project renamed beside its assets folder, naming a picture in a folder
// made by hand and opened through a link keeps its pictures in the editor, the check and
// production. Screenshots go to the build folder's "screenshots".
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "comm/modbus_peer/peer_engine_support.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_sandbox.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

namespace fs = std::filesystem;

// Screen colours are 0xRRGGBB; widget colours are packed 0xAABBGGRR.
constexpr std::uint32_t kPicture = 0xC03090;
constexpr std::uint32_t kMark = 0x30B0C0;
constexpr std::uint32_t kLampOff = 0xD02020;
constexpr std::uint32_t kLampOn = 0x20D020;

std::uint32_t PackedColour(std::uint32_t rgb) {
    return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

class PictureJourneySession : public WorkbenchSessionTest<1200, 800> {
protected:
    PictureJourneySession() : WorkbenchSessionTest(1000, 700) {}

    // One page with a lamp on a coil the server holds set, and no picture yet.
    void SaveProject(int port) {
        TestProjectModel model;
        StartOnePlcProject(model, port);
        HmiTag coil = PeerTag(1, 1, "0X6", kHmiValueBool);
        coil.name = "泵运行";
        model.tags = {coil};
        HmiWidget lamp;
        lamp.id = 1;
        lamp.page_id = 1;
        lamp.type = kHmiWidgetLamp;
        lamp.x = lamp.y = 20.0f;
        lamp.width = lamp.height = 100.0f;
        lamp.follow_theme = false;
        lamp.tag_id = 1;
        lamp.lamp_face_style = 1;
        lamp.corner_radius = 0.0f;
        lamp.border_width = 0.0f;
        lamp.state_backgrounds[0] = PackedColour(kLampOff);
        lamp.state_backgrounds[1] = PackedColour(kLampOn);
        model.widgets = {lamp};
        model.next_widget_id = 2;
        model.next_tag_id = 2;
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, project_, error)) << error;
    }

    static int Count(std::uint32_t rgb) { return CountColour(rgb, 24); }
    static bool PictureShown() { return Count(kPicture) > 20000; }
    static bool BothPicturesShown() { return PictureShown() && Count(kMark) > 2000; }

    void MakePicture(const char* colour, const fs::path& file) {
        const std::string made =
            std::string("convert -size 64x48 xc:'") + colour + "' '" + (sandbox_.work() / file).string() + "'";
        ASSERT_EQ(std::system(made.c_str()), 0);
    }

    // The launcher's child, not ours: ended by the signal a service stop sends, killed if it stays.
    void StopProduction() {
        const pid_t runtime = running_;
        running_ = -1;
        ::kill(runtime, SIGTERM);
        if (!WaitUntil([&] { return ProcessOf(sandbox_.program()) == 0; }, kProgramStepLimit)) ::kill(runtime, SIGKILL);
    }

    const fs::path project_ = sandbox_.work() / "line1.hmi";
};

}  // namespace

TEST_F(PictureJourneySession, APictureSavedInTheEditorShowsAfterReopenAndInProduction) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0"});
    ASSERT_TRUE(server.ready);
    SaveProject(server.port);
    const std::string made = "convert -size 64x48 xc:'#c03090' '" + (sandbox_.work() / "plate.png").string() + "'";
    ASSERT_EQ(std::system(made.c_str()), 0);

    // The editor: "组件" / "图片资源库", "选择本地图片…" with no widget selected sets the page's
    // background; the in-app dialog takes the name.
    running_ = sandbox_.Start({"--project", project_.string()});
    unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    ChooseMenuItem(168, 14, 190, 97);
    ASSERT_TRUE(AwaitStillScreen());
    ASSERT_TRUE(display_->ClickAndAwaitChange(120, 137, kShadedStrip)) << "no file dialog";
    ASSERT_TRUE(AwaitStillScreen());
    Type("plate.png");
    display_->Key("Return");
    ASSERT_TRUE(AwaitLog("image reference changed")) << sandbox_.output();
    // The window closed, the designer's page shows.
    Click(722, 74);
    const bool chosen_shown = WaitUntil(PictureShown, kProgramStepLimit);
    Screenshot("picture-journey-1-chosen");
    ASSERT_TRUE(chosen_shown) << "the chosen picture was never shown: " << Count(kPicture) << " pixels";
    display_->Key("ctrl+s");
    TestProjectModel saved;
    std::string message;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return OpenSessionProject(saved, project_, message) &&
                   saved.pages.front().background_image.rfind("line1.assets/", 0) == 0;
        },
        kProgramStepLimit))
        << "the save packs the picture beside the project: " << saved.pages.front().background_image << message;
    EXPECT_TRUE(fs::is_regular_file(sandbox_.work() / saved.pages.front().background_image));
    ASSERT_TRUE(AwaitStillScreen());
    EXPECT_TRUE(PictureShown()) << "the saved picture stays on screen: " << Count(kPicture) << " pixels";
    Screenshot("picture-journey-2-saved");
    ASSERT_EQ(CloseAndWait(window), 0) << sandbox_.output();

    // Opened again by its full path, as a double click or the recent list opens it.
    running_ = sandbox_.Start({"--project", project_.string()});
    window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    EXPECT_TRUE(WaitUntil(PictureShown, kProgramStepLimit)) << "the reopened project lost its picture";
    ASSERT_TRUE(AwaitStillScreen());
    Screenshot("picture-journey-3-reopened");
    ASSERT_EQ(CloseAndWait(window), 0) << sandbox_.output();

    // Production: the launcher checks the project and its snapshot and starts the locked runtime.
    StartProduction(project_);
    EXPECT_TRUE(
        WaitUntil([] { return PictureShown() && Count(kLampOn) > 5000 && Count(kLampOff) == 0; }, kProgramStepLimit))
        << "the runtime shows the picture and the polled coil: picture " << Count(kPicture) << ", lamp on "
        << Count(kLampOn) << ", off " << Count(kLampOff);
    display_->MovePointer(1150, 760);
    ASSERT_TRUE(AwaitStillScreen());
    Screenshot("picture-journey-4-production");
    StopProduction();
}

TEST_F(PictureJourneySession, ARenamedProjectOpenedThroughALinkKeepsItsPicturesEverywhere) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--port", "0"});
    ASSERT_TRUE(server.ready);
    SaveProject(server.port);
    // The page's picture saved into line1.assets; a second picture that the user moved by hand into
    // a folder of their own and named in the file.
    MakePicture("#c03090", "plate.png");
    MakePicture("#30b0c0", "mark.png");
    TestProjectModel model;
    std::string message;
    ASSERT_TRUE(OpenSessionProject(model, project_, message)) << message;
    model.pages.MutableAll().front().background_image = (sandbox_.work() / "plate.png").string();
    HmiWidget mark;
    mark.id = model.next_widget_id++;
    mark.page_id = 1;
    mark.type = kHmiWidgetImage;
    mark.x = 300.0f;
    mark.y = 20.0f;
    mark.width = mark.height = 200.0f;
    mark.image_path = (sandbox_.work() / "mark.png").string();
    model.widgets.push_back(mark);
    ASSERT_TRUE(SaveSessionProject(model, project_, message)) << message;
    TestProjectModel saved;
    ASSERT_TRUE(OpenSessionProject(saved, project_, message)) << message;
    const std::string stored = saved.widgets.back().image_path;
    ASSERT_EQ(stored.rfind("line1.assets/", 0), 0u) << stored;
    std::string text;
    {
        std::ifstream in(project_, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t at = text.find(stored);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, stored.size(), "img/sub/mark.png");
    fs::create_directories(sandbox_.work() / "img" / "sub");
    fs::rename(sandbox_.work() / stored, sandbox_.work() / "img" / "sub" / "mark.png");
    const fs::path renamed = sandbox_.work() / "line9.hmi";
    std::ofstream(renamed, std::ios::binary) << text;
    fs::remove(project_);
    const fs::path link = sandbox_.root() / "desktop" / "线体.hmi";
    fs::create_directories(link.parent_path());
    fs::create_symlink(renamed, link);

    // The editor, through the link.
    running_ = sandbox_.Start({"--project", link.string()});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    EXPECT_TRUE(WaitUntil(BothPicturesShown, kProgramStepLimit))
        << "the editor lost a picture: " << Count(kPicture) << ", " << Count(kMark) << " pixels";
    ASSERT_TRUE(AwaitStillScreen());
    Screenshot("picture-journey-5-linked-editor");
    ASSERT_EQ(CloseAndWait(window), 0) << sandbox_.output();

    // The launcher's check, through the link.
    const pid_t check = sandbox_.StartProgram(sandbox_.program(), {"--validate-project", "--project", link.string()});
    EXPECT_EQ(WaitForExit(check, kProgramStepLimit), 0) << sandbox_.output();

    // Production, through the link and by the file's own name.
    for (const fs::path& started : {link, renamed}) {
        SCOPED_TRACE(started.string());
        StartProduction(started);
        EXPECT_TRUE(WaitUntil([] { return BothPicturesShown() && Count(kLampOn) > 5000; }, kProgramStepLimit))
            << "the runtime lost a picture: " << Count(kPicture) << ", " << Count(kMark) << " pixels";
        display_->MovePointer(1150, 760);
        ASSERT_TRUE(AwaitStillScreen());
        Screenshot("picture-journey-6-linked-production");
        StopProduction();
    }
}
