// The real workbench on an Xvfb display of the test's own: its window, its frames, the orderly
// close, the regions of the editor layouts as the layout file records them, the two views'
// layout files, and the hand-over from a second process.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/project/project_model_test_support.h"
#include "platform/ini_store.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"
#include "shell/workbench/workspace_regions.h"
#include "window/layout_files.h"

namespace {

using std::chrono::seconds;
constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1000;

// Pos and Size of one window section of a layout file; nothing found gives a zero size.
WorkspaceRect RecordedWindow(const std::string& layout, const std::string& window) {
    WorkspaceRect rect;
    const std::size_t section = layout.find("[Window][" + window + "]\n");
    if (section == std::string::npos) return rect;
    std::istringstream lines(layout.substr(section));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.starts_with("[")) {
        int a = 0;
        int b = 0;
        if (std::sscanf(line.c_str(), "Pos=%d,%d", &a, &b) == 2) {
            rect.x = static_cast<float>(a);
            rect.y = static_cast<float>(b);
        } else if (std::sscanf(line.c_str(), "Size=%d,%d", &a, &b) == 2) {
            rect.width = static_cast<float>(a);
            rect.height = static_cast<float>(b);
        }
    }
    return rect;
}

// The workspace fills the window's width below the menu bar and the command bar; its top is
// where the palette starts.
WorkspaceRect WorkspaceOf(const std::string& layout, int width, int height) {
    const WorkspaceRect palette = RecordedWindow(layout, "组态控件");
    const float menu_bar = palette.y - kCommandBarBaseHeight;
    EXPECT_GE(menu_bar, 20.0f);
    EXPECT_LE(menu_bar, 40.0f);
    return WorkspaceArea(0, menu_bar, static_cast<float>(width), static_cast<float>(height) - menu_bar,
                         kCommandBarBaseHeight);
}

void ExpectSameRect(const WorkspaceRect& recorded, const WorkspaceRect& expected, const std::string& what) {
    EXPECT_NEAR(recorded.x, expected.x, 1.0f) << what;
    EXPECT_NEAR(recorded.y, expected.y, 1.0f) << what;
    EXPECT_NEAR(recorded.width, expected.width, 1.0f) << what;
    EXPECT_NEAR(recorded.height, expected.height, 1.0f) << what;
}

class WorkbenchWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = std::make_unique<VirtualDisplay>(kScreenWidth, kScreenHeight); }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override { ASSERT_TRUE(display_->ok()) << "Xvfb did not start"; }

    // A sandbox whose window opens at (x, y) with the given client size, in either mode.
    static std::unique_ptr<WorkbenchSandbox> MakeSandbox(int x, int y, int width, int height, int preset = 0) {
        auto sandbox = std::make_unique<WorkbenchSandbox>();
        sandbox->set_display(display_->name());
        std::filesystem::create_directories(sandbox->config());
        const auto settings = sandbox->config() / "hmi_settings.ini";
        for (const char* section : {"EditorWindow", "RuntimeWindow"}) {
            hmi::platform::WriteIniInteger(settings, section, "X", x);
            hmi::platform::WriteIniInteger(settings, section, "Y", y);
            hmi::platform::WriteIniInteger(settings, section, "Width", width);
            hmi::platform::WriteIniInteger(settings, section, "Height", height);
        }
        hmi::platform::WriteIniInteger(settings, "Workbench", "EditorLayoutPreset", preset);
        return sandbox;
    }

    // The window once its first frames have been drawn and nothing more changes on the screen.
    static unsigned long AwaitWindow(pid_t pid, const VirtualDisplay& display = *display_) {
        const unsigned long window = display.AwaitDrawnWindow(pid);
        EXPECT_TRUE(display.AwaitStill({0, 0, kScreenWidth, kScreenHeight})) << "the window kept changing";
        return window;
    }

    static void PressKey(const char* key) { display_->Key(key); }

    static bool StillRunning(pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == 0;
    }

    // The first template's project, saved as "line.hmi" in the working folder, for a second start
    // to hand over.
    static ::testing::AssertionResult SaveLineProject(const WorkbenchSandbox& sandbox) {
        TestProjectModel model;
        model.CreateFromTemplate(1);
        std::string error;
        if (SaveSessionProject(model, sandbox.work() / "line.hmi", error)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << error;
    }

    // A blank project that counts as changed: "文件" then "新建空白工程".
    static unsigned long StartChanged(WorkbenchSandbox& sandbox, pid_t& pid,
                                      const VirtualDisplay& display = *display_) {
        pid = sandbox.Start({"--new"});
        const unsigned long window = AwaitWindow(pid, display);
        if (window != 0) {
            display.Click(30, 14);
            display.Click(64, 71);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return window;
    }

    // "文件" then "打开…" on a changed project: the box asking whether to save first, left open.
    static void OpenBoxAskingToSave(const VirtualDisplay& display = *display_) {
        display.Click(30, 14);
        display.Click(64, 92);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }

    static std::optional<int> CloseAndWait(unsigned long window, pid_t pid) {
        EXPECT_TRUE(display_->RequestClose(window));
        return WaitForExit(pid, kProgramStepLimit);
    }

    static std::unique_ptr<VirtualDisplay> display_;
};

std::unique_ptr<VirtualDisplay> WorkbenchWindow::display_;

}  // namespace

TEST_F(WorkbenchWindow, OpensDrawsAndClosesInOrder) {
    auto sandbox = MakeSandbox(100, 50, 1000, 700);
    const pid_t pid = sandbox->Start({"--new"});
    const unsigned long window = AwaitWindow(pid);
    ASSERT_NE(window, 0u) << sandbox->output();
    EXPECT_EQ(display_->WindowTitle(window), "Varodir · HMI工作台");
    EXPECT_NE(display_->WindowClass(window).find("\"AI.Rididod.Editor\""), std::string::npos);

    std::set<std::uint32_t> colours;
    std::size_t background = 0;
    const auto drawn_whole = [&] {
        const std::vector<std::uint32_t> window_pixels = display_->Region({100, 50, 1100, 750});
        colours = std::set<std::uint32_t>(window_pixels.begin(), window_pixels.end());
        background = static_cast<std::size_t>(std::count(window_pixels.begin(), window_pixels.end(), 0x000000u));
        // The pointer may stand over the window; anything more means the frame was not drawn whole.
        return colours.size() > 20 && background < 400;
    };
    EXPECT_TRUE(WaitUntil(drawn_whole, kProgramStepLimit))
        << colours.size() << " colours, " << background << " pixels never drawn";

    // Moved and resized by the user: the placement written at exit is the new one, not the one
    // read at start.
    display_->MoveAndResize(window, 160, 90, 900, 650);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(CloseAndWait(window, pid), 0);
    const auto settings = sandbox->config() / "hmi_settings.ini";
    EXPECT_EQ(hmi::platform::ReadIniInt(settings, "EditorWindow", "X", -1), 160);
    EXPECT_EQ(hmi::platform::ReadIniInt(settings, "EditorWindow", "Y", -1), 90);
    EXPECT_EQ(hmi::platform::ReadIniInt(settings, "EditorWindow", "Width", -1), 900);
    EXPECT_EQ(hmi::platform::ReadIniInt(settings, "EditorWindow", "Height", -1), 650);
    EXPECT_EQ(hmi::platform::ReadIniInt(settings, "EditorWindow", "Maximized", -1), 0);
    EXPECT_EQ(hmi::platform::ReadIniInt(settings, "RuntimeWindow", "X", -1), 100) << "only the start mode's section";
    // The GUI context went before the program ended: the layout it saves on the way is whole.
    EXPECT_TRUE(IsUsableLayoutFile(sandbox->config() / "hmi_editor_layout.ini"));
    // The exit line comes after everything else the shutdown logs.
    std::string log = sandbox->LogText();
    while (!log.empty() && log.back() == '\n') log.pop_back();
    const std::string last_line = log.substr(log.find_last_of('\n') + 1);
    EXPECT_NE(last_line.find("[INFO] [HMI] standalone normal exit"), std::string::npos) << last_line;
}

// A service stop or a logout sends SIGTERM: the process ends through the same orderly
// shutdown as a closed window, not cut off with its queues unwritten, also while its window is
// still opening.
TEST_F(WorkbenchWindow, TheSystemAskingTheProcessToEndClosesItInOrder) {
    for (const bool window_shown : {true, false}) {
        SCOPED_TRACE(window_shown ? "with its window shown" : "as soon as it has logged its start");
        auto sandbox = MakeSandbox(40, 30, 900, 650);
        const pid_t pid = sandbox->Start({"--new"});
        if (window_shown)
            ASSERT_NE(AwaitWindow(pid), 0u) << sandbox->output();
        else
            ASSERT_TRUE(WaitUntil([&] { return sandbox->LogText().find("standalone version=") != std::string::npos; },
                                  kProgramStepLimit));
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0);
        EXPECT_NE(sandbox->LogText().find("[INFO] [HMI] standalone normal exit"), std::string::npos)
            << sandbox->LogText();
    }
}

// Started from a session whose soft limit is low, the program lifts it to the hard limit: a
// runtime at the caps holds a socket per device beside its databases.
TEST_F(WorkbenchWindow, StartsWithTheMostOpenDescriptorsItMayHave) {
    rlimit inherited{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &inherited), 0);
    ASSERT_GT(inherited.rlim_max, 256u) << "the hard limit leaves nothing to lift";
    rlimit low = inherited;
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    auto sandbox = MakeSandbox(40, 30, 900, 650);
    const pid_t pid = sandbox->Start({"--new"});
    setrlimit(RLIMIT_NOFILE, &inherited);
    ASSERT_NE(AwaitWindow(pid), 0u) << sandbox->output();
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line) && line.rfind("Max open files", 0) != 0) {
    }
    std::istringstream fields(line.substr(std::string("Max open files").size()));
    unsigned long long soft = 0;
    unsigned long long hard = 0;
    fields >> soft >> hard;
    EXPECT_EQ(soft, static_cast<unsigned long long>(inherited.rlim_max)) << line;
    EXPECT_EQ(hard, static_cast<unsigned long long>(inherited.rlim_max)) << line;
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0);
}

TEST_F(WorkbenchWindow, TheUnsavedChangesGuardAnswersTheCloseRequest) {
    const auto answer_close = [](unsigned long window, const char* key) {
        EXPECT_TRUE(display_->RequestClose(window));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        PressKey(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    };

    auto sandbox = MakeSandbox(0, 0, 1000, 700);
    pid_t pid = -1;
    unsigned long window = StartChanged(*sandbox, pid);
    ASSERT_NE(window, 0u) << sandbox->output();
    answer_close(window, "Escape");
    ASSERT_TRUE(StillRunning(pid)) << "Cancel closed the window";
    // Yes on an unnamed project asks for a file; cancelling that keeps the window too.
    answer_close(window, "y");
    PressKey("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(StillRunning(pid)) << "Yes without a save closed the window";
    // Yes with a name saves, then closes.
    answer_close(window, "y");
    for (const char* key : {"k", "e", "p", "t", "Return"}) PressKey(key);
    EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0);
    EXPECT_TRUE(std::filesystem::exists(sandbox->work() / "kept.hmi")) << sandbox->LogText();

    // No closes without saving.
    sandbox = MakeSandbox(0, 0, 1000, 700);
    window = StartChanged(*sandbox, pid);
    ASSERT_NE(window, 0u) << sandbox->output();
    answer_close(window, "n");
    EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0);
    EXPECT_NE(sandbox->LogText().find("standalone normal exit"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(sandbox->work())) << "No saved something";
}

TEST_F(WorkbenchWindow, ACloseRequestWhileABoxIsOpenMeetsTheGuardAfterIt) {
    auto sandbox = MakeSandbox(0, 0, 1000, 700);
    pid_t pid = -1;
    const unsigned long window = StartChanged(*sandbox, pid);
    ASSERT_NE(window, 0u) << sandbox->output();
    OpenBoxAskingToSave();
    EXPECT_TRUE(display_->RequestClose(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Cancelling the open ends that box; the close request then meets the guard, and No lets go.
    PressKey("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    PressKey("n");
    EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0) << "the close request made during the box was lost";
    EXPECT_NE(sandbox->LogText().find("standalone normal exit"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(sandbox->work()));
}

// A second start while a box waits for the user is answered at once, so that it reports the
// hand-over that happens. What it hands over is carried out once the box is answered, before a close
// asked for meanwhile: the project is opened, after its own question whether to save, and then the
// window closes without asking again.
TEST_F(WorkbenchWindow, ASecondStartWhileABoxIsOpenIsAnsweredAndOpenedAfterTheBox) {
    auto sandbox = MakeSandbox(0, 0, 1000, 700);
    ASSERT_TRUE(SaveLineProject(*sandbox));
    pid_t pid = -1;
    const unsigned long window = StartChanged(*sandbox, pid);
    ASSERT_NE(window, 0u) << sandbox->output();
    OpenBoxAskingToSave();
    EXPECT_EQ(sandbox->Run({"--project", "line.hmi"}, kProgramStepLimit), 0) << sandbox->LogText();
    EXPECT_TRUE(display_->RequestClose(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sandbox->LogText().find("project hand-over"), std::string::npos) << "applied while the box was open";
    // Cancelling the open ends that box; the hand-over then asks about the changes, and No lets go.
    PressKey("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    PressKey("n");
    EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0);
    const std::string opened = "project hand-over switched path=" + (sandbox->work() / "line.hmi").string();
    EXPECT_NE(sandbox->LogText().find(opened), std::string::npos) << sandbox->LogText();
}

// A hand-over taken while a box waits, and the display lost before the box is answered: the project
// handed over cannot be opened, and the log says so instead of leaving the second start's report of
// success standing unexplained; the changed project is kept as a copy as after any lost display.
TEST_F(WorkbenchWindow, AHandOverTakenBeforeTheDisplayIsLostIsLoggedAsLost) {
    auto own_display = std::make_unique<VirtualDisplay>(kScreenWidth, kScreenHeight);
    ASSERT_TRUE(own_display->ok());
    auto sandbox = MakeSandbox(0, 0, 1000, 700);
    sandbox->set_display(own_display->name());
    ASSERT_TRUE(SaveLineProject(*sandbox));
    pid_t pid = -1;
    ASSERT_NE(StartChanged(*sandbox, pid, *own_display), 0u) << sandbox->output();
    OpenBoxAskingToSave(*own_display);
    EXPECT_EQ(sandbox->Run({"--project", "line.hmi"}, kProgramStepLimit), 0) << sandbox->LogText();
    own_display.reset();
    EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0) << sandbox->output();
    const std::string log = sandbox->LogText();
    const std::string lost = "project hand-over lost with the display path=" + (sandbox->work() / "line.hmi").string();
    EXPECT_NE(log.find(lost), std::string::npos) << log;
    EXPECT_EQ(log.find("project hand-over switched"), std::string::npos) << log;
    EXPECT_NE(log.find("显示连接已断开，无法询问是否保存"), std::string::npos) << log;
}

// A second start taken while an earlier hand-over asks whether to save is carried out as well, after
// that one and before a close asked for meanwhile: it was told it was taken.
TEST_F(WorkbenchWindow, AHandOverTakenInAnotherHandOversBoxIsCarriedOutBeforeAClose) {
    auto sandbox = MakeSandbox(0, 0, 1000, 700);
    ASSERT_TRUE(SaveLineProject(*sandbox));
    {
        TestProjectModel other;
        other.NewProject();
        std::string error;
        ASSERT_TRUE(SaveSessionProject(other, sandbox->work() / "other.hmi", error)) << error;
    }
    pid_t pid = -1;
    const unsigned long window = StartChanged(*sandbox, pid);
    ASSERT_NE(window, 0u) << sandbox->output();
    // The first hand-over asks whether to save the changed project; the second comes while it asks.
    EXPECT_EQ(sandbox->Run({"--project", "line.hmi"}, kProgramStepLimit), 0) << sandbox->LogText();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(sandbox->Run({"--project", "other.hmi"}, kProgramStepLimit), 0) << sandbox->LogText();
    EXPECT_TRUE(display_->RequestClose(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PressKey("n");
    EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0);
    const std::string log = sandbox->LogText();
    const std::size_t first = log.find("project hand-over switched path=" + (sandbox->work() / "line.hmi").string());
    const std::size_t second = log.find("project hand-over switched path=" + (sandbox->work() / "other.hmi").string());
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(second, std::string::npos) << "told taken, lost with the close: " << log;
    EXPECT_GT(second, first) << log;
}

// A second start while the close guard asks whether to save is refused, and says so: a hand-over
// taken then would be lost with the window. The close goes on.
TEST_F(WorkbenchWindow, ASecondStartWhileTheCloseIsDecidedIsRefused) {
    auto sandbox = MakeSandbox(0, 0, 1000, 700);
    ASSERT_TRUE(SaveLineProject(*sandbox));
    pid_t pid = -1;
    const unsigned long window = StartChanged(*sandbox, pid);
    ASSERT_NE(window, 0u) << sandbox->output();
    EXPECT_TRUE(display_->RequestClose(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // The second start tells its refusal in a box of its own, which it is ended in.
    const pid_t second = sandbox->Start({"--project", "line.hmi"});
    EXPECT_TRUE(WaitUntil([&] { return sandbox->output().find("它拒绝了这次工程交接") != std::string::npos; },
                          kProgramStepLimit))
        << sandbox->output();
    WaitForExit(second, std::chrono::milliseconds(0));
    PressKey("n");
    EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0);
    EXPECT_EQ(sandbox->LogText().find("project hand-over"), std::string::npos) << sandbox->LogText();
}

// A second start told it was taken while a box waits in a minimised window brings the window
// forward at once, as it would between frames: the box it must wait for is then in sight. A start
// that names no project asks for nothing else; one that does has it opened once the box is answered.
TEST_F(WorkbenchWindow, ASecondStartWhileABoxWaitsInAMinimisedWindowBringsItForward) {
    VirtualDisplay managed(1280, 860);
    ASSERT_TRUE(managed.ok());
    ASSERT_TRUE(managed.StartWindowManager()) << "openbox did not start";
    for (const bool names_project : {false, true}) {
        SCOPED_TRACE(names_project ? "a project handed over" : "a raise only");
        auto sandbox = MakeSandbox(0, 0, 1000, 700);
        sandbox->set_display(managed.name());
        ASSERT_TRUE(SaveLineProject(*sandbox));
        const pid_t pid = sandbox->Start({"--new"});
        const unsigned long window = managed.AwaitDrawnWindow(pid);
        ASSERT_NE(window, 0u) << sandbox->output();
        ASSERT_TRUE(managed.AwaitStill({0, 0, 1280, 860}));
        const ScreenArea client = managed.Geometry(window);
        // Shown, the client area is drawn; minimised, the empty screen shows there.
        const auto shown = [&] {
            const std::vector<std::uint32_t> pixels = managed.Region(client);
            return std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t pixel) { return pixel != 0; }) >
                   static_cast<std::ptrdiff_t>(pixels.size() / 2);
        };
        // "文件" then "新建空白工程", then "文件" then "打开…": the changed project asks whether to save.
        managed.Click(client.left + 30, client.top + 14);
        managed.Click(client.left + 64, client.top + 71);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        managed.Click(client.left + 30, client.top + 14);
        managed.Click(client.left + 64, client.top + 92);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        managed.Minimise(window);
        ASSERT_TRUE(WaitUntil([&] { return !shown(); }, kProgramStepLimit)) << "the window was not minimised";

        std::vector<std::string> second;
        if (names_project) second = {"--project", "line.hmi"};
        EXPECT_EQ(sandbox->Run(second, kProgramStepLimit), 0) << sandbox->output();
        EXPECT_TRUE(WaitUntil(shown, kProgramStepLimit)) << "told taken, the window stayed minimised";

        managed.Key("Escape");
        if (names_project) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            managed.Key("n");
            const std::string opened = "project hand-over switched path=" + (sandbox->work() / "line.hmi").string();
            EXPECT_TRUE(
                WaitUntil([&] { return sandbox->LogText().find(opened) != std::string::npos; }, kProgramStepLimit))
                << sandbox->LogText();
        }
        ::kill(pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        if (!names_project) managed.Key("n");
        EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0);
    }
}

// A box that asks whether to save is shown only when the project is at stake: not for a second
// start that names no project (it only raises the window; nothing is handed over), and not a
// second time for a close asked for twice.
TEST_F(WorkbenchWindow, TheGuardAsksOnlyWhenTheProjectIsAtStakeAndOncePerClose) {
    auto sandbox = MakeSandbox(0, 0, 1000, 700);
    pid_t pid = -1;
    const unsigned long window = StartChanged(*sandbox, pid);
    ASSERT_NE(window, 0u) << sandbox->output();

    for (const std::vector<std::string>& second : {std::vector<std::string>{}, std::vector<std::string>{"--new"}})
        EXPECT_EQ(sandbox->Run(second, kProgramStepLimit), 0) << "a second start waited for an answer";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Occurrences(sandbox->LogText(), "project hand-over"), 0u) << sandbox->LogText();

    // Two close requests, one Cancel: the window stays and asks nothing more.
    EXPECT_TRUE(display_->RequestClose(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(display_->RequestClose(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PressKey("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    PressKey("n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(StillRunning(pid)) << "the second close request asked again after Cancel";

    EXPECT_TRUE(display_->RequestClose(window));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    PressKey("n");
    EXPECT_EQ(WaitForExit(pid, kProgramStepLimit), 0);
    EXPECT_TRUE(std::filesystem::is_empty(sandbox->work()));
}

TEST_F(WorkbenchWindow, AMinimisedWindowDrawsNothingYetTakesHandOversAndCloses) {
    auto sandbox = MakeSandbox(0, 0, 1000, 700);
    ASSERT_TRUE(SaveLineProject(*sandbox));
    const pid_t pid = sandbox->Start({"--new"});
    const unsigned long window = AwaitWindow(pid);
    ASSERT_NE(window, 0u) << sandbox->output();
    const auto screen = [] {
        int width = 0;
        int height = 0;
        return display_->Screen(width, height);
    };

    // The window as its start left it: nothing changes it within half a second. Without a window
    // manager it stays on the screen while minimised, so whatever the program draws then shows.
    ASSERT_TRUE(display_->AwaitStill({0, 0, kScreenWidth, kScreenHeight}));
    const std::vector<std::uint32_t> minimised = screen();
    ASSERT_TRUE(display_->SetMinimised(window, true));
    // The hand-over is taken while minimised, but what it changes is not drawn.
    EXPECT_EQ(sandbox->Run({"--project", "line.hmi"}, kProgramStepLimit), 0);
    EXPECT_TRUE(WaitUntil([&] { return sandbox->LogText().find("project hand-over switched") != std::string::npos; },
                          kProgramStepLimit))
        << sandbox->LogText();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(screen() == minimised) << "a minimised window was drawn";

    ASSERT_TRUE(display_->SetMinimised(window, false));
    EXPECT_TRUE(WaitUntil([&] { return screen() != minimised; }, kProgramStepLimit))
        << "the restored window was not drawn";

    ASSERT_TRUE(display_->SetMinimised(window, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(CloseAndWait(window, pid), 0);
    EXPECT_EQ(hmi::platform::ReadIniInt(sandbox->config() / "hmi_settings.ini", "EditorWindow", "Width", -1), 1000);
    EXPECT_NE(sandbox->LogText().find("standalone normal exit"), std::string::npos);
}

TEST_F(WorkbenchWindow, EachLayoutPresetGivesItsRegions) {
    constexpr int kWidth = 1200;
    constexpr int kHeight = 800;
    struct Run {
        std::unique_ptr<WorkbenchSandbox> sandbox;
        pid_t pid = -1;
        unsigned long window = 0;
    };
    std::vector<Run> runs;
    for (int preset = 0; preset < 3; ++preset) {
        Run run;
        run.sandbox = MakeSandbox(0, 0, kWidth, kHeight, preset);
        run.pid = run.sandbox->Start({"--new"});
        runs.push_back(std::move(run));
    }
    for (Run& run : runs) run.window = AwaitWindow(run.pid);
    for (int preset = 0; preset < 3; ++preset) {
        Run& run = runs[std::size_t(preset)];
        ASSERT_NE(run.window, 0u) << run.sandbox->output();
        EXPECT_EQ(CloseAndWait(run.window, run.pid), 0);
        const std::string layout = ReadText(run.sandbox->config() / "hmi_editor_layout.ini");
        const WorkspaceRegions expected =
            CutWorkspaceRegions(WorkspaceOf(layout, kWidth, kHeight), PresetFractions(preset), true);
        const std::string name = "preset " + std::to_string(preset);
        ExpectSameRect(RecordedWindow(layout, "组态控件"), expected.palette, name + " palette");
        ExpectSameRect(RecordedWindow(layout, "组态属性"), expected.properties, name + " properties");
        ExpectSameRect(RecordedWindow(layout, "运行页面编程器"), expected.designer, name + " designer");
        ExpectSameRect(RecordedWindow(layout, "运行日志"), expected.log, name + " log");
        EXPECT_NE(run.sandbox->LogText().find("recommended_editor_layout_restored"), std::string::npos);
    }
}

TEST_F(WorkbenchWindow, CustomLayoutKeepsTheFileAndRefusesAnUnusableOne) {
    const std::string custom = "[Window][组态控件]\nPos=300,200\nSize=400,300\nCollapsed=0\n";
    // No valid "Size=" line: the file must not be loaded, so the palette starts in its region.
    const std::string unusable = "[Window][组态控件]\nPos=300,200\nSize=0,300\nCollapsed=0\n";
    for (const std::string* text : {&custom, &unusable}) {
        auto sandbox = MakeSandbox(0, 0, 1200, 800, kLayoutPresetCustom);
        std::ofstream(sandbox->config() / "hmi_editor_layout.ini", std::ios::binary) << *text;
        const pid_t pid = sandbox->Start({"--new"});
        const unsigned long window = AwaitWindow(pid);
        ASSERT_NE(window, 0u) << sandbox->output();
        EXPECT_EQ(CloseAndWait(window, pid), 0);
        const std::string layout = ReadText(sandbox->config() / "hmi_editor_layout.ini");
        const WorkspaceRect palette = RecordedWindow(layout, "组态控件");
        if (text == &custom) {
            ExpectSameRect(palette, {300, 200, 400, 300}, "custom layout kept");
        } else {
            const WorkspaceRegions standard =
                CutWorkspaceRegions(WorkspaceOf(layout, 1200, 800), PresetFractions(0), true);
            ExpectSameRect(palette, standard.palette, "unusable layout not loaded");
            ExpectSameRect(RecordedWindow(layout, "组态属性"), standard.properties, "unusable layout not loaded");
        }
    }
}

TEST_F(WorkbenchWindow, ViewSwitchKeepsTheTwoLayoutFilesApart) {
    constexpr int kWidth = 1200;
    constexpr int kHeight = 800;
    auto sandbox = MakeSandbox(0, 0, kWidth, kHeight);
    const pid_t pid = sandbox->Start({"--new"});
    const unsigned long window = AwaitWindow(pid);
    ASSERT_NE(window, 0u) << sandbox->output();

    // The view switch sits at the right end of the command bar, below the menu bar.
    constexpr int kSwitchY = 28 + 26;
    display_->Click(kWidth - 100, kSwitchY);
    ASSERT_TRUE(WaitUntil([&] { return sandbox->LogText().find("layout_mode=runtime") != std::string::npos; },
                          kProgramStepLimit));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string editor_at_switch = ReadText(sandbox->config() / "hmi_editor_layout.ini");
    display_->Click(kWidth - 100, kSwitchY);
    ASSERT_TRUE(WaitUntil([&] { return sandbox->LogText().find("layout_mode=editor") != std::string::npos; },
                          kProgramStepLimit));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(CloseAndWait(window, pid), 0);

    const std::string runtime = ReadText(sandbox->config() / "hmi_runtime_layout.ini");
    const std::string editor = ReadText(sandbox->config() / "hmi_editor_layout.ini");
    const WorkspaceRect area = WorkspaceOf(editor, kWidth, kHeight);
    const WorkspaceRegions regions = CutWorkspaceRegions(area, PresetFractions(0), true);
    ExpectSameRect(RecordedWindow(editor_at_switch, "组态控件"), regions.palette, "editor file at the switch");
    ExpectSameRect(RecordedWindow(runtime, "生产运行页面"), area, "runtime page in the runtime file");
    ExpectSameRect(RecordedWindow(editor, "运行页面编程器"), regions.designer, "editor file at exit");
    EXPECT_EQ(editor_at_switch.find("[Window][生产运行页面]"), std::string::npos)
        << "the editor file was written with the runtime view";
}

TEST_F(WorkbenchWindow, SecondProcessHandsItsProjectToTheFirst) {
    auto sandbox = MakeSandbox(0, 0, 1000, 700);
    ASSERT_TRUE(SaveLineProject(*sandbox));
    const pid_t first = sandbox->Start({"--new"});
    const unsigned long window = AwaitWindow(first);
    ASSERT_NE(window, 0u) << sandbox->output();

    EXPECT_EQ(sandbox->Run({"--project", "line.hmi"}, kProgramStepLimit), 0);
    const std::string opened = "project hand-over switched path=" + (sandbox->work() / "line.hmi").string();
    EXPECT_TRUE(WaitUntil([&] { return sandbox->LogText().find(opened) != std::string::npos; }, kProgramStepLimit))
        << sandbox->LogText();
    EXPECT_NE(sandbox->LogText().find("opened project=" + (sandbox->work() / "line.hmi").string()), std::string::npos);

    // A hand-over to a runtime instance is drawn once unshown, as a start is: the rehearsal after it
    // finds every face of the page recorded.
    {
        TestProjectModel blank;
        blank.NewProject();
        std::string error;
        ASSERT_TRUE(SaveSessionProject(blank, sandbox->work() / "other.hmi", error)) << error;
    }
    const pid_t runtime = sandbox->Start({"--runtime", "--project", "other.hmi"});
    const unsigned long runtime_window = AwaitWindow(runtime);
    ASSERT_NE(runtime_window, 0u) << sandbox->output();
    EXPECT_EQ(sandbox->Run({"--runtime", "--project", "line.hmi"}, kProgramStepLimit), 0);
    EXPECT_TRUE(WaitUntil([&] { return Occurrences(sandbox->LogText(), "project hand-over switched") == 2; },
                          kProgramStepLimit))
        << sandbox->LogText();
    const std::string log = sandbox->LogText();
    const std::size_t rehearsed = log.rfind("faces rehearsed view=runtime ");
    ASSERT_NE(rehearsed, std::string::npos) << log;
    const std::string rehearsal = log.substr(rehearsed, log.find('\n', rehearsed) - rehearsed);
    EXPECT_TRUE(rehearsal.ends_with(" recorded=0")) << rehearsal;
    EXPECT_EQ(rehearsal.find(" kept=0 "), std::string::npos) << rehearsal;
    EXPECT_EQ(CloseAndWait(runtime_window, runtime), 0);

    // A project that does not open is reported and changes nothing.
    EXPECT_EQ(sandbox->Run({"--project", "missing.hmi"}, kProgramStepLimit), 0);
    EXPECT_TRUE(WaitUntil([&] { return sandbox->LogText().find("project hand-over open_failed") != std::string::npos; },
                          kProgramStepLimit));

    EXPECT_EQ(Occurrences(sandbox->LogText(), "standalone version="), 5u)
        << "each second process logs its own start before it hands over";
    EXPECT_EQ(CloseAndWait(window, first), 0);
}

TEST_F(WorkbenchWindow, LockedRuntimeAppliesItsSerialOverrideOrAsksForThePort) {
    auto sandbox = MakeSandbox(0, 0, 1000, 700);
    {
        TestProjectModel model;
        model.NewProject();
        HmiDevice device;
        device.id = 4;
        device.name = "Line RTU";
        device.transport = 1;
        device.serial_port = "COM1";
        model.devices.push_back(device);
        model.next_device_id = 5;
        HmiTag tag;
        tag.id = model.next_tag_id++;
        tag.source = 3;
        tag.device_id = 4;
        tag.address = "4X10";
        model.tags.push_back(tag);
        std::string error;
        ASSERT_TRUE(SaveSessionProject(model, sandbox->work() / "rtu.hmi", error)) << error;
    }
    const auto runtime_settings = sandbox->config() / "hmi_runtime.ini";
    hmi::platform::WriteIniString(runtime_settings, "Runtime", "SerialPort", "COMX");
    const std::vector<std::string> locked = {"--locked-runtime", "--auto-start", "--project", "rtu.hmi"};

    // The saved port is malformed: not applied, the port dialog opens instead and nothing starts.
    pid_t pid = sandbox->Start(locked);
    unsigned long window = AwaitWindow(pid);
    ASSERT_NE(window, 0u) << sandbox->output();
    EXPECT_EQ(display_->WindowTitle(window), "Varodir · HMI 生产运行") << sandbox->output() << sandbox->LogText();

    EXPECT_NE(display_->WindowClass(window).find("\"AI.Rididod.Runtime\""), std::string::npos);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return sandbox->LogText().find("saved serial override not applied; runtime port configuration required") !=
                   std::string::npos;
        },
        kProgramStepLimit));
    EXPECT_EQ(sandbox->LogText().find("start device="), std::string::npos) << "a run started without its port";
    EXPECT_EQ(CloseAndWait(window, pid), 0);

    // A port on the command line replaces the saved one and is applied in memory only.
    std::vector<std::string> with_port = locked;
    with_port.insert(with_port.end(), {"--serial-port", "com7"});
    pid = sandbox->Start(with_port);
    window = AwaitWindow(pid);
    ASSERT_NE(window, 0u) << sandbox->output();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return sandbox->LogText().find("runtime serial override device=4 port=COM7 (source project unchanged)") !=
                   std::string::npos;
        },
        kProgramStepLimit))
        << sandbox->LogText();
    // This computer has no COM7: the device says so, and how to choose a port, in Chinese.
    EXPECT_TRUE(WaitUntil(
        [&] { return sandbox->LogText().find("device=Line RTU 通信异常: 串口 COM7 无法打开") != std::string::npos; },
        kProgramStepLimit))
        << sandbox->LogText();
    EXPECT_EQ(CloseAndWait(window, pid), 0);
    EXPECT_NE(ReadText(sandbox->work() / "rtu.hmi").find("\"COM1\""), std::string::npos);

    // Asked to configure the port of a project that has an RTU device: auto-start waits for it.
    hmi::platform::WriteIniString(runtime_settings, "Runtime", "SerialPort", "");
    const auto starts = [&] { return Occurrences(sandbox->LogText(), "start device="); };
    const std::size_t before = starts();
    std::vector<std::string> configure = locked;
    configure.push_back("--configure-port");
    pid = sandbox->Start(configure);
    window = AwaitWindow(pid);
    ASSERT_NE(window, 0u) << sandbox->output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(starts(), before) << "communication started before the port dialog was answered";
    EXPECT_EQ(CloseAndWait(window, pid), 0);
}
