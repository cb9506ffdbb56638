// The real RididodRun in a sandbox of its own, beside a stand-in Rididod that records each call
// (or beside the real one): every exit code, the ini keys and the runtime's command line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "model/project/project_model_test_support.h"
#include "model/project_io/project_document_writer.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/storage/backup_policy.h"
#include "platform/ini_store.h"
#include "platform/instance_lock.h"
#include "shell/entry/instance_files.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"
#include "support/file_text.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Records "cwd=", each "arg=" and "end" per call; --validate-project answers by marker files.
constexpr const char* kStandIn = R"sh(#!/bin/sh
here=$(dirname "$0")
{ echo "cwd=$(pwd)"; for a in "$@"; do echo "arg=$a"; done; echo "end"; } >> "$here/calls.log"
if [ "$1" = "--validate-project" ]; then
  case "$3" in
    */runtime-snapshots/*)
      [ -f "$here/snapshot-check-fails" ] && { echo "控件图片 - 工程图片资源不存在或不可读：x.png" >&2; exit 67; }
      [ -f "$here/unexecutable-after-check" ] && chmod -x "$0" ;;
    *)
      [ -f "$here/source-check-fails" ] && { echo "页面 #1 · 控件 #2 “泵” · 读取 - 未绑定变量" >&2; exit 67; }
      [ -f "$here/check-sleeps" ] && exec sleep 20 ;;
  esac
fi
exit 0
)sh";

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(RIDIDOD_BINARY_DIR) / "bin" / "RididodRun", LauncherProgram());
        // Removing first makes the write below create a new file; if the sandbox had placed a link
        // here, opening it would write through to the link's target.
        fs::remove(sandbox.program());
        std::ofstream(sandbox.program()) << kStandIn;
        fs::permissions(sandbox.program(), fs::perms::owner_all);
        // The space in the name shows that paths reach the child programs as one argument.
        source = sandbox.work() / "Line A.hmi";
        TestProjectModel model;
        std::string error;
        ASSERT_TRUE(SaveProjectFile(model, HmiAccessConfig{}, source, error, HmiBackupPolicy{})) << error;
    }

    fs::path LauncherProgram() const { return sandbox.app() / "RididodRun"; }
    fs::path Settings() const { return sandbox.config() / "hmi_runtime.ini"; }
    fs::path Snapshots() const { return sandbox.app() / "runtime-snapshots"; }
    void Mark(const char* marker) const { std::ofstream(sandbox.app() / marker); }

    // The result is an optional, and an empty one equals no exit code, so a comparison with a
    // number fails for it. The default limit lies above the launcher's own waits of 10 and 15
    // seconds tested below.
    std::optional<int> Run(const std::vector<std::string>& arguments, std::chrono::milliseconds limit = 30s) {
        return WaitForExit(sandbox.StartProgram(LauncherProgram(), arguments), limit);
    }

    // The calls the stand-in saw, each as its lines between "cwd=" and "end".
    std::vector<std::vector<std::string>> Calls() const {
        // A call counts only once its "end" line is there, so a half-written record is not
        // returned and callers can poll on size(). Entry 0 of a call is the "cwd=" line and the
        // arguments start at 1: "--validate-project --project X" gives four entries, with X last.
        std::vector<std::vector<std::string>> calls;
        std::istringstream lines(ReadText(sandbox.app() / "calls.log"));
        std::vector<std::string> call;
        for (std::string line; std::getline(lines, line);) {
            if (line == "end") {
                calls.push_back(call);
                call.clear();
            } else {
                call.push_back(line);
            }
        }
        return calls;
    }

    std::size_t SnapshotCount() const {
        // With an error code a missing folder yields the end iterator, so the count is 0 instead
        // of an exception. Whatever lies directly in the folder is counted, not just snapshot
        // folders.
        std::error_code error;
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(Snapshots(), error), fs::directory_iterator()));
    }

    // Takes the lock a production runtime of this program folder would hold. It lasts as long as
    // the returned object, so the caller must keep that in a variable.
    hmi::platform::InstanceLock HoldRuntimeLock() const {
        fs::create_directories(sandbox.root() / "run" / "rididod");
        fs::permissions(sandbox.root() / "run" / "rididod", fs::perms::owner_all);
        return hmi::platform::InstanceLock::Acquire(
            InstanceLockFile(sandbox.root() / "run" / "rididod", false, fs::canonical(sandbox.app())));
    }

    WorkbenchSandbox sandbox;
    fs::path source;
};

TEST_F(Launcher, StartsTheLockedRuntimeOnAVerifiedSnapshot) {
    VirtualDisplay display(640, 480);
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    sandbox.set_display(display.name());
    std::ofstream(sandbox.work() / "PROJECT-INFO.json") << R"({"sourceProjectName": "一号线"})";
    ASSERT_EQ(Run({"--project", source.string(), "--serial-port", "/dev/tty S1", "--no-auto-start"}), 0)
        << sandbox.output();
    // The launcher can end before the runtime it started has written its record, so the third call
    // is waited for. The order is source check, snapshot check, runtime.
    ASSERT_TRUE(WaitUntil([&] { return Calls().size() == 3; }, 5s));
    const auto calls = Calls();
    const std::string canonical = fs::canonical(source).string();
    EXPECT_EQ(calls[0], (std::vector<std::string>{"cwd=" + sandbox.app().string(), "arg=--validate-project",
                                                  "arg=--project", "arg=" + canonical}));
    // Drops the four characters of "arg=". The snapshot check's last argument is the path, laid
    // out as runtime-snapshots/<folder>/project.hmi, hence the two parent steps below.
    const std::string snapshot = calls[1].back().substr(4);
    EXPECT_EQ(fs::path(snapshot).filename(), "project.hmi");
    EXPECT_EQ(fs::path(snapshot).parent_path().parent_path(), Snapshots());
    EXPECT_EQ(calls[2],
              (std::vector<std::string>{"cwd=" + sandbox.app().string(), "arg=--runtime", "arg=--locked-runtime",
                                        "arg=--project", "arg=" + snapshot, "arg=--project-name", "arg=一号线",
                                        "arg=--configure-port", "arg=--serial-port", "arg=/dev/tty S1"}));
    // What is remembered is the source project's path, not the snapshot's; otherwise the next
    // start would make a snapshot of a snapshot.
    EXPECT_EQ(hmi::platform::ReadIniString(Settings(), "Runtime", "Project", "", 32768), canonical);
    // The fallback 9 differs from both switch values, so a key that was not written cannot pass as
    // 0.
    EXPECT_EQ(hmi::platform::ReadIniInt(Settings(), "Runtime", "AutoStart", 9), 0);

    // Remembered project, port already configured, auto start asked for.
    hmi::platform::WriteIniInteger(Settings(), "Runtime", "PortConfigured", 1);
    fs::remove(sandbox.app() / "calls.log");
    fs::remove(sandbox.work() / "PROJECT-INFO.json");
    ASSERT_EQ(Run({"--auto-start"}), 0) << sandbox.output();
    ASSERT_TRUE(WaitUntil([&] { return Calls().size() == 3; }, 5s));
    const auto again = Calls()[2];
    // With the port marked as configured, nothing stands between the name and --auto-start, and no
    // serial port follows from the first run. The name is the file's own now that the info file is
    // gone.
    EXPECT_EQ(std::vector<std::string>(again.end() - 3, again.end()),
              (std::vector<std::string>{"arg=--project-name", "arg=Line A.hmi", "arg=--auto-start"}));
    // The second start added a snapshot of its own and left the first one in place.
    EXPECT_EQ(SnapshotCount(), 2u);
}

// An unattended start never waits on a picker for a remembered project it cannot reach: it says
// which project and why on standard error and in the log, and ends as for a missing project.
TEST_F(Launcher, ARememberedProjectThatIsGoneIsSaidNotPicked) {
    const fs::path gone = sandbox.work() / "gone.hmi";
    fs::create_directories(sandbox.config());
    hmi::platform::WriteIniString(Settings(), "Runtime", "Project", gone.string());
    // Exit code 2 sets this apart from a start with nothing remembered, which ends with 0 as a
    // cancelled pick when there is no display.
    EXPECT_EQ(Run({}), 2) << sandbox.output();
    const std::string said = "记住的运行工程：" + gone.string() + "\n原因：工程文件不存在。";
    EXPECT_NE(sandbox.output().find(said), std::string::npos) << sandbox.output();
    EXPECT_EQ(sandbox.output().find("无法选择工程"), std::string::npos) << "no picker: " << sandbox.output();
    // The log keeps each message on one line.
    for (const std::string& part : {"记住的运行工程：" + gone.string(), std::string("原因：工程文件不存在。")})
        EXPECT_NE(sandbox.LogText().find(part), std::string::npos) << sandbox.LogText();
    EXPECT_EQ(SnapshotCount(), 0u);
}

TEST_F(Launcher, RefusalsEndWithTheirExitCodesAndWriteNothing) {
    const fs::path text_file = sandbox.work() / "line.txt";
    std::ofstream(text_file) << "{}";
    EXPECT_EQ(Run({"--verify-snapshot", text_file.string()}), 2);
    EXPECT_NE(sandbox.output().find("所选 HMI 工程不存在或格式不正确。"), std::string::npos);
    // Without a display a given project that is missing, a folder or no HMI project is refused
    // with exit code 2; only a start that named no project ends as a cancelled pick.
    for (const fs::path& given : {sandbox.work() / "missing.hmi", sandbox.work(), text_file}) {
        EXPECT_EQ(Run({"--project", given.string()}), 2) << given;
        EXPECT_NE(sandbox.output().find("所选 HMI 工程不存在或格式不正确。"), std::string::npos) << sandbox.output();
        EXPECT_EQ(sandbox.output().find("没有显示器"), std::string::npos) << sandbox.output();
    }
    EXPECT_EQ(Run({(sandbox.work() / "missing.hmi").string()}), 2);
    EXPECT_EQ(Run({}), 0) << "no project and no display: the picker counts as cancelled";
    EXPECT_NE(sandbox.output().find("没有显示器，无法选择工程"), std::string::npos);

    Mark("source-check-fails");
    EXPECT_EQ(Run({source.string()}), 6);
    EXPECT_NE(sandbox.output().find("工程未通过离线预检"), std::string::npos);
    EXPECT_EQ(Run({"--verify-snapshot", source.string()}), 6);
    EXPECT_EQ(sandbox.output(),
              "Varodir HMI 运行 [错误] "
              "工程未通过离线预检，未启动运行页，也未更新最近运行工程。请在编辑器中打开“编译工程”查看错误。"
              "\n\n页面 #1 · 控件 #2 “泵” · 读取 - 未绑定变量\n")
        << "under --verify-snapshot the source check shows no box but says why on standard error";
    fs::remove(sandbox.app() / "source-check-fails");

    Mark("snapshot-check-fails");
    EXPECT_EQ(Run({source.string()}), 8);
    EXPECT_EQ(SnapshotCount(), 0u) << "the snapshot that failed its check is removed";
    EXPECT_NE(sandbox.output().find("本地运行快照未通过离线预检"), std::string::npos) << sandbox.output();
    EXPECT_NE(sandbox.output().find("控件图片 - 工程图片资源不存在或不可读：x.png"), std::string::npos)
        << "the check's own reason follows: " << sandbox.output();
    fs::remove(sandbox.app() / "snapshot-check-fails");

    // A picture the file names that the snapshot cannot hold: refused with its reason.
    const std::string text = ReadText(source);
    TestProjectModel named;
    HmiWidget picture;
    picture.id = 1;
    picture.page_id = named.current_page_id;
    picture.type = 9;
    picture.image_path = "Line A.assets/sub";
    named.widgets.push_back(picture);
    // The text is written directly, without SaveProjectFile(), so the file names the folder just
    // as the model does.
    std::ofstream(source, std::ios::trunc) << ProjectDocumentText(
        ProjectDocumentWriter(named, HmiAccessConfig{}, UnchangedImageReferences(ProjectImageReferences(named))));
    fs::create_directories(sandbox.work() / "Line A.assets" / "sub");
    EXPECT_EQ(Run({source.string()}), 7);
    EXPECT_NE(sandbox.output().find(
                  "工程图片须为当前用户或工程所有者的普通文件，不经链接，所在目录仅其可改：Line A.assets/sub"),
              std::string::npos)
        << sandbox.output();
    EXPECT_EQ(SnapshotCount(), 0u);
    fs::remove_all(sandbox.work() / "Line A.assets");
    // Puts the good project back for the steps below.
    std::ofstream(source, std::ios::trunc) << text;

    // A status that cannot be read for another reason than "not found" is a bad project too.
    fs::create_symlink("loop.hmi", sandbox.work() / "loop.hmi");
    // The link names itself, so following it fails with ELOOP. Its extension is right, which
    // leaves the unreadable status as the reason for the refusal.
    EXPECT_EQ(Run({"--verify-snapshot", (sandbox.work() / "loop.hmi").string()}), 2);

    // None of the refused starts so far may have remembered a project. The settings file may be
    // absent or exist without that key.
    EXPECT_FALSE(fs::exists(Settings()) && ReadText(Settings()).find("Project") != std::string::npos);

    Mark("unexecutable-after-check");
    EXPECT_EQ(Run({source.string()}), 4);
    EXPECT_NE(sandbox.output().find("无法启动 HMI 运行环境"), std::string::npos);
    // A program that is missing altogether has an exit code of its own, 3.
    fs::remove(sandbox.program());
    EXPECT_EQ(Run({source.string()}), 3);
    EXPECT_NE(sandbox.output().find("运行组件 Rididod 缺失"), std::string::npos);
}

// A check run is scripted: where a display works it still opens no window (a box would wait for a
// click and the run would never end), and every failure says why on standard error.
TEST_F(Launcher, ACheckRunOpensNoWindowAndSaysWhyOnStandardError) {
    VirtualDisplay display(640, 480);
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    sandbox.set_display(display.name());
    const fs::path text_file = sandbox.work() / "line.txt";
    std::ofstream(text_file) << "{}";
    const fs::path folder_picture = sandbox.work() / "Folder.hmi";
    TestProjectModel named;
    HmiWidget picture;
    picture.id = 1;
    picture.page_id = named.current_page_id;
    picture.type = 9;
    picture.image_path = "img/sub";
    named.widgets.push_back(picture);
    std::ofstream(folder_picture) << ProjectDocumentText(
        ProjectDocumentWriter(named, HmiAccessConfig{}, UnchangedImageReferences(ProjectImageReferences(named))));
    fs::create_directories(sandbox.work() / "img" / "sub");
    struct Case {
        const char* marker;
        fs::path project;
        int exit_code;
        const char* words;
    };
    const Case cases[] = {
        {"", text_file, 2, "所选 HMI 工程不存在或格式不正确。"},
        {"source-check-fails", source, 6, "工程未通过离线预检"},
        {"", folder_picture, 7, "无法创建已验证的本地运行快照。源工程未修改。"},
        {"snapshot-check-fails", source, 8, "本地运行快照未通过离线预检"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        if (*c.marker != '\0') Mark(c.marker);
        EXPECT_EQ(Run({"--verify-snapshot", "--project", c.project.string()}), c.exit_code) << sandbox.output();
        EXPECT_NE(sandbox.output().find(std::string("Varodir HMI 运行 [错误] ") + c.words), std::string::npos)
            << sandbox.output();
        // Left in place, the marker of the second row would end the third with 6 before its
        // picture was looked at.
        if (*c.marker != '\0') fs::remove(sandbox.app() / c.marker);
    }
    fs::remove(sandbox.program());
    EXPECT_EQ(Run({"--verify-snapshot", "--project", source.string()}), 3);
    EXPECT_NE(sandbox.output().find("Varodir HMI 运行 [错误] 运行组件 Rididod 缺失"), std::string::npos);
    EXPECT_EQ(SnapshotCount(), 0u);
}

TEST_F(Launcher, ARunningRuntimeRefusesOrIsWaitedFor) {
    {
        // The lock ends with this block, so that HoldRuntimeLock() can take it afresh below.
        const auto lock = HoldRuntimeLock();
        ASSERT_EQ(lock.state(), hmi::platform::InstanceLock::State::kAcquired);
        // The sandbox has no display yet, but the answer is 5 and not 4: a running runtime is
        // found before the display matters.
        EXPECT_EQ(Run({source.string()}), 5);
        EXPECT_NE(sandbox.output().find("已有 Varodir HMI 生产运行页正在运行"), std::string::npos);
        // Nobody lets go of the lock here, so this run takes the full ten seconds before it gives
        // up.
        EXPECT_EQ(Run({"--wait-for-runtime", source.string()}), 5);
        EXPECT_NE(sandbox.output().find("未在 10 秒内关闭"), std::string::npos);
        EXPECT_EQ(Run({"--verify-snapshot", source.string()}), 0) << "a check run does not look for a runtime";
        EXPECT_EQ(SnapshotCount(), 0u) << "a verified snapshot no runtime uses is not kept";
    }
    VirtualDisplay display(640, 480);
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    sandbox.set_display(display.name());
    auto lock = HoldRuntimeLock();
    std::thread release([&] {
        // Three seconds is long enough for the launcher to meet the held lock and well inside the
        // ten it waits.
        std::this_thread::sleep_for(3s);
        // Assigning an empty lock gives up the held one. Only this thread touches the variable
        // until join().
        lock = hmi::platform::InstanceLock();
    });
    // Must not be an ASSERT: returning here would destroy a thread that has not been joined, which
    // ends the whole test program.
    EXPECT_EQ(Run({"--wait-for-runtime", source.string()}), 0) << sandbox.output();
    release.join();
}

// Asked for its usage the launcher answers on standard output and does nothing else: no check, no
// snapshot, no setting, no runtime.
TEST_F(Launcher, HelpPrintsTheUsageAndStartsNothing) {
    // Help wins wherever it stands, also behind a project that could be started and beside
    // --verify-snapshot.
    const std::vector<std::vector<std::string>> commands = {
        {"--help"}, {"-h"}, {source.string(), "--help"}, {"--verify-snapshot", "--project", source.string(), "-h"}};
    for (const auto& arguments : commands) {
        EXPECT_EQ(Run(arguments), 0) << arguments.back();
        for (const char* told :
             {"用法：RididodRun", "--configure", "--no-auto-start", "--wait-for-runtime", "--verify-snapshot",
              "-h, --help", "8   运行快照未通过离线检查", "runtime-snapshots/", "logs/", "hmi_runtime.ini"})
            EXPECT_NE(sandbox.output().find(told), std::string::npos) << told << "\n" << sandbox.output();
    }
    EXPECT_FALSE(fs::exists(sandbox.app() / "calls.log")) << "no check and no runtime was started";
    EXPECT_FALSE(fs::exists(Snapshots()));
    EXPECT_FALSE(fs::exists(Settings()));

    EXPECT_EQ(Run({"--bogus", "-x", "--verify-snapshot", source.string()}), 0) << sandbox.output();
    // The whole output is compared: unknown switches are named in the order given, the run goes on
    // to its end, and a successful check adds nothing.
    EXPECT_EQ(sandbox.output(), "RididodRun: 不认识的参数，已忽略：--bogus\nRididodRun: 不认识的参数，已忽略：-x\n");
}

// Without a display the runtime could not open its window: the launcher says so and ends with
// exit code 4 after both checks, leaving no snapshot (and so no lock) and writing no setting.
TEST_F(Launcher, WithoutADisplayNoRuntimeIsStartedAndNothingIsLeft) {
    // First no display at all, then a display name behind which no server is expected to answer.
    // Both must end alike.
    for (const std::string& display : {std::string(), std::string("127.0.0.1:1")}) {
        sandbox.set_display(display);
        // On the second pass the log still holds two calls, which would satisfy the wait below at
        // once.
        fs::remove(sandbox.app() / "calls.log");
        EXPECT_EQ(Run({source.string()}), 4) << display;
        EXPECT_NE(sandbox.output().find("无法启动 HMI 运行环境：没有可用的显示器"), std::string::npos)
            << sandbox.output();
        ASSERT_TRUE(WaitUntil([&] { return Calls().size() == 2; }, 5s));
        // The wait above shows only that two calls were reached. The pause gives a runtime started
        // by mistake time to record a third.
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(Calls().size(), 2u) << "the two checks ran, no runtime was started";
        EXPECT_EQ(SnapshotCount(), 0u);
        EXPECT_FALSE(fs::exists(Settings()) && ReadText(Settings()).find("Project") != std::string::npos);
    }
}

TEST_F(Launcher, AHangingCheckIsKilledAtFifteenSeconds) {
    Mark("check-sleeps");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run({source.string()}), 6);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 15s);
    EXPECT_NE(sandbox.output().find("工程离线预检超时"), std::string::npos);
}

TEST_F(Launcher, TheRealRididodChecksSourceAndSnapshot) {
    fs::remove(sandbox.program());
    fs::copy_file(fs::path(RIDIDOD_BINARY_DIR) / "bin" / "Rididod", sandbox.program());
    // A picture saved into the project's own assets, under the project's own name.
    std::ofstream(sandbox.work() / "logo.png", std::ios::binary) << "\x89PNG\r\n\x1a\n picture";
    TestProjectModel model;
    model.CreateFromTemplate(1);
    HmiWidget picture;
    // Takes the id from the model's counter and moves it on, so the picture cannot share an id
    // handed out earlier by the template.
    picture.id = model.next_widget_id++;
    picture.page_id = model.current_page_id;
    picture.type = 9;
    picture.image_path = (sandbox.work() / "logo.png").string();
    model.widgets.push_back(picture);
    std::string error;
    ASSERT_TRUE(SaveProjectFile(model, HmiAccessConfig{}, source, error, HmiBackupPolicy{})) << error;
    // Shows that the save took the picture into the project's assets; the edit further down relies
    // on finding that path in the file.
    ASSERT_TRUE(fs::is_directory(sandbox.work() / "Line A.assets"));
    EXPECT_EQ(Run({"--verify-snapshot", source.string()}), 0) << sandbox.output();
    EXPECT_EQ(SnapshotCount(), 0u) << "a verified snapshot no runtime uses is not kept";
    EXPECT_FALSE(fs::exists(Settings()) && ReadText(Settings()).find("Project") != std::string::npos);

    // A file edited by hand to name a picture beside it, outside its assets: the snapshot carries it
    // to the same place, and both checks pass.
    fs::create_directories(sandbox.work() / "img");
    fs::copy_file(sandbox.work() / "logo.png", sandbox.work() / "img" / "logo.png");
    std::string text = ReadText(source);
    const std::size_t at = text.find("Line A.assets/");
    // Has to stop the test: with npos the replace() below would throw.
    ASSERT_NE(at, std::string::npos);
    // Replaces from "Line A.assets/" up to, not including, the closing quote, so the JSON string
    // stays closed whatever file name the save chose.
    text.replace(at, text.find('"', at) - at, "img/logo.png");
    std::ofstream(source, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(Run({"--verify-snapshot", source.string()}), 0) << sandbox.output();
    EXPECT_EQ(SnapshotCount(), 0u);

    // A file the checker cannot open is not sent to the editor's compile: the reader's reason says
    // where the text breaks.
    std::ofstream(source, std::ios::trunc) << "{\"version\": 3, \"devices\": [";
    EXPECT_EQ(Run({"--verify-snapshot", source.string()}), 6);
    // The text is 27 characters on one line, so the reader runs out at column 28, just behind the
    // open bracket.
    EXPECT_EQ(sandbox.output(),
              "Varodir HMI 运行 [错误] "
              "工程文件无法打开，未启动运行页，也未更新最近运行工程。编辑器同样打不开此文件：请按下面的原因修复，"
              "或改用此工程的备份版本。\n\n组态文件格式无效或读取失败（第 1 行第 28 列：project file ends early）\n");
}

TEST_F(Launcher, WithADisplayThePickerChoosesAndTheRuntimeStartsOnItsSnapshot) {
    VirtualDisplay display(1024, 768);
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    sandbox.set_display(display.name());
    // Started without waiting, unlike Run(), because the keys must be sent while the launcher is
    // showing its dialogs.
    const pid_t launcher = sandbox.StartProgram(LauncherProgram(), {"--configure"});
    ASSERT_NE(display.AwaitDrawnWindow(launcher), 0u) << sandbox.output();
    std::this_thread::sleep_for(500ms);
    // Space and period are sent by their X key names, letters as themselves. Only the file name is
    // typed, so it must be found in the folder the picker shows.
    for (const char letter : std::string("Line A.hmi"))
        display.Key(letter == ' ' ? "space" : letter == '.' ? "period" : std::string(1, letter));
    display.Key("Return");
    // Leaves time for the next question to come up; a key sent too early would not reach it.
    std::this_thread::sleep_for(1500ms);
    display.Key("n");
    ASSERT_EQ(WaitForExit(launcher, 20s), 0) << sandbox.output();
    ASSERT_TRUE(WaitUntil([&] { return Calls().size() == 3; }, 5s));
    const auto runtime = Calls()[2];
    // Guards the fixed indexes below. The eight are the folder line, --runtime, --locked-runtime,
    // --project and its path, --project-name and its value, and --configure-port.
    ASSERT_GE(runtime.size(), 8u);
    EXPECT_EQ(runtime[1], "arg=--runtime");
    EXPECT_EQ(runtime[2], "arg=--locked-runtime");
    EXPECT_EQ(fs::path(runtime[4].substr(4)).parent_path().parent_path(), Snapshots());
    EXPECT_EQ(runtime.back(), "arg=--configure-port")
        << "a picked project always configures its port; No: no auto start";
    EXPECT_EQ(hmi::platform::ReadIniInt(Settings(), "Runtime", "AutoStart", 9), 0);
}

}  // namespace
