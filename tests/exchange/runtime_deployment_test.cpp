/*
 * Checks how a runtime bundle is found and how its deployment script is run, using small shell
 * scripts in a temporary folder. A bundle's script appends what it was called with to one record
 * file, so a test can compare the exact arguments, or see from the missing file that nothing ran.
 * The outcome comes back as text: empty on success, otherwise the reason for the refusal, failure
 * or stop.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "exchange/package_test_support.h"
#include "exchange/runtime_deployment.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using namespace hmi::exchange;

namespace {

// An installation folder "bin" beside which a bundle can lie; the bundle's deployment script
// records its arguments one per line and then runs `tail`.
class RuntimeDeployment : public ::testing::Test {
protected:
    // The record path stands in single quotes in the script, so it must not contain one itself. A
    // second run adds to the record instead of replacing it.
    fs::path MakeBundle(const fs::path& dir, const std::string& tail) {
        fs::create_directories(dir);
        for (const char* name : {"RididodRun", "Rididod", "Verify-RididodRunBundle.sh"}) WriteText(dir / name, "");
        WriteText(dir / kDeploymentScriptName, "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                                   record().string() + "'; done\npwd >> '" + record().string() + "'\n" +
                                                   tail + "\n");
        return dir;
    }
    fs::path record() const { return folder_.path() / "arguments"; }
    // A shell would alter the space, the double quotes and the backslash in this name if the path
    // were pasted unquoted into a command line.
    fs::path project() const { return folder_.path() / "产线 \"一\"\\.hmi"; }
    void SetUp() override { WriteText(project(), "{}"); }
    TempFolder folder_{"rididod-deployment"};
};

TEST_F(RuntimeDeployment, BundleIsFoundBesideTheProgramOnlyWhenComplete) {
    const fs::path bin = folder_.path() / "bin";
    fs::create_directories(bin);
    EXPECT_EQ(FindRuntimeBundleDirectory(bin), fs::path());
    const fs::path release = MakeBundle(folder_.path() / "hmi-runtime-bundle" / "Release", "exit 0");
    EXPECT_EQ(FindRuntimeBundleDirectory(bin), release);
    MakeBundle(bin, "exit 0");
    EXPECT_EQ(FindRuntimeBundleDirectory(bin), bin);
    // A directory under the right name does not count as the file, so bin becomes incomplete and
    // the search falls back to the neighbouring bundle.
    fs::remove(bin / "Verify-RididodRunBundle.sh");
    fs::create_directory(bin / "Verify-RididodRunBundle.sh");
    EXPECT_FALSE(IsCompleteRuntimeBundle(bin));
    EXPECT_EQ(FindRuntimeBundleDirectory(bin), release);
}

TEST_F(RuntimeDeployment, ScriptGetsEveryPathUnchangedAndRunsInTheBundle) {
    // The script makes the destination itself: it receives three name and value pairs, so $4 is
    // the value after -DestinationDirectory.
    const fs::path bundle = MakeBundle(folder_.path() / "运行 包\\", "mkdir \"$4\"");
    const fs::path destination = folder_.path() / "产线-VURER运行 'x'";
    EXPECT_EQ(GenerateRuntimeDeployment(bundle, project(), destination).get(), "");
    EXPECT_TRUE(fs::is_directory(destination));
    EXPECT_EQ(ReadText(record()), (bundle / kDeploymentScriptName).string() + "\n-ProjectPath\n" + project().string() +
                                      "\n-DestinationDirectory\n" + destination.string() +
                                      "\n-RuntimeBundleDirectory\n" + bundle.string() + "\n" + bundle.string() + "\n");
}

TEST_F(RuntimeDeployment, RefusalsAndFailuresHaveTheirTexts) {
    const fs::path bundle = MakeBundle(folder_.path() / "bundle", "exit 70");
    const fs::path destination = folder_.path() / "out";
    EXPECT_EQ(RunRuntimeDeploymentScript(bundle, folder_.path() / "missing.hmi", destination),
              "请先保存有效的组态工程。");
    EXPECT_EQ(RunRuntimeDeploymentScript({}, project(), destination), "未找到完整 HMI 运行包，无法生成客户运行目录。");
    fs::create_directory(destination);
    EXPECT_EQ(RunRuntimeDeploymentScript(bundle, project(), destination),
              "目标运行目录已存在。为防止覆盖，请选择其他输出位置。");
    EXPECT_FALSE(fs::exists(record())) << "no script ran";
    // An existing destination is refused before the script starts, so it must go before exit 70
    // can be reached.
    fs::remove(destination);

    EXPECT_EQ(RunRuntimeDeploymentScript(bundle, project(), destination),
              "生成客户运行目录失败。请检查工程预检、输出目录权限和运行包完整性。");
    EXPECT_EQ(RunRuntimeDeploymentScript(bundle, project(), destination, kDeploymentTimeLimit, "no-such-shell-here"),
              "无法启动本机运行项目生成器。");
}

// Whether a process of that id is still there, running or as a zombie nobody reaped.
bool ProcessExists(const std::string& id) { return fs::exists("/proc/" + id); }

// Whether the process has ended: gone, or a zombie left to whoever adopted it. A killed process
// takes a moment to end, so this waits for it, at most a few seconds.
bool Ended(const std::string& id) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        std::ifstream status("/proc/" + id + "/stat");
        std::string state;
        // The state follows the command name in parentheses, as in "812 (sleep) Z". An unreadable
        // file means the process is gone.
        if (!std::getline(status, state) || state.find(") Z") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(RuntimeDeployment, ScriptPastTheLimitIsStoppedWithWhatItStartedAndReaped) {
    const fs::path pids = folder_.path() / "pids";
    const fs::path slow = MakeBundle(folder_.path() / "slow", "sleep 30 & echo $$ $! > '" + pids.string() + "'\nwait");
    // The script waits for a 30 second sleep but is stopped after 3 seconds; the text names 120
    // seconds even so. Ended then waits about 5 seconds at most, well before the sleep would
    // finish by itself.
    EXPECT_EQ(RunRuntimeDeploymentScript(slow, project(), folder_.path() / "out", std::chrono::milliseconds(3000)),
              "生成运行目录超过 120 秒，已停止；原工程未修改。");
    std::istringstream written(ReadText(pids));
    std::string script;
    std::string started;
    ASSERT_TRUE(written >> script >> started) << "the script did not start in time";
    // A zombie keeps its /proc entry, so the script must already be reaped when the call returns.
    EXPECT_FALSE(ProcessExists(script)) << "the killed script was not reaped";
    // Its own child is no child of ours: it is killed with the script's group.
    EXPECT_TRUE(Ended(started)) << "the script's child still runs";
}

}  // namespace
