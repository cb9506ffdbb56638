// The whole production start as an operator's panel PC does it: RididodRun checks a project,
// snapshots it and starts the real Rididod locked on the snapshot, which starts communication by
// itself and polls a real Modbus server.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "comm/modbus_peer/peer_engine_support.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/storage/backup_policy.h"
#include "platform/ini_store.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string CommandLineOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : text)
        if (c == '\0') c = ' ';
    return text;
}

TEST(ProductionStart, TheLauncherStartsALockedRuntimeThatPollsTheServer) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket", "--log-requests"});
    ASSERT_TRUE(server.ready);
    RequestLog log(server.process);
    VirtualDisplay display(1280, 800);
    ASSERT_TRUE(display.ok()) << "Xvfb did not start";
    WorkbenchSandbox sandbox;
    sandbox.set_display(display.name());
    fs::copy_file(fs::path(RIDIDOD_BINARY_DIR) / "bin" / "RididodRun", sandbox.app() / "RididodRun");

    TestProjectModel model;
    model.CreateFromTemplate(0);
    HmiDevice device = TcpDevice(model.next_device_id++, server.port);
    device.name = "生产线PLC";
    model.devices.push_back(device);
    model.tags.push_back(PeerTag(model.next_tag_id++, device.id, "4X10", kHmiValueInt16, false));
    const fs::path project = sandbox.work() / "line.hmi";
    std::string error;
    ASSERT_TRUE(SaveProjectFile(model, HmiAccessConfig{}, project, error, HmiBackupPolicy{})) << error;

    // The first production start on this PC: the launcher asks for the port dialog, which the
    // project (no Modbus RTU device) has no use for, so nobody needs to be there.
    const pid_t launcher =
        sandbox.StartProgram(sandbox.app() / "RididodRun", {"--project", project.string(), "--auto-start"});
    ASSERT_EQ(WaitForExit(launcher, 60s), 0) << sandbox.output();
    pid_t runtime = 0;
    ASSERT_TRUE(WaitUntil([&] { return (runtime = ProcessOf(sandbox.program())) != 0; }, 10s));
    const std::string command_line = CommandLineOf(runtime);
    EXPECT_NE(command_line.find("--locked-runtime --project " + sandbox.app().string() + "/runtime-snapshots/"),
              std::string::npos)
        << command_line;
    EXPECT_NE(command_line.find(" --configure-port"), std::string::npos) << command_line;
    EXPECT_TRUE(log.WaitFor("REQ 1 3 10 1", 30000)) << "the runtime never polled the server\n" << sandbox.LogText();

    const unsigned long window = display.WindowOf(runtime);
    EXPECT_EQ(display.WindowTitle(window), "Varodir · HMI 生产运行");
    EXPECT_EQ(hmi::platform::ReadIniInt(sandbox.config() / "hmi_runtime.ini", "Runtime", "PortConfigured", 0), 0)
        << "nothing was confirmed, so nothing is recorded as configured";
    ::kill(runtime, SIGTERM);
    if (!WaitUntil([&] { return ProcessOf(sandbox.program()) == 0; }, 10s)) ::kill(runtime, SIGKILL);
}

}  // namespace
