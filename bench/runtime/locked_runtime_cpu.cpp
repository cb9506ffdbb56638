// CPU of a locked production runtime that polls 100 tags of a pymodbus server whose values do
// not change and gets no input, on an Xvfb display of its own: frames follow what is shown,
// against the same run with the frame pacing switched off (RIDIDOD_FRAME_PACING=off) and, when
// RIDIDOD_ANCHOR_PROGRAM names another build's Rididod (an earlier version), against that one.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/runtime_hmi.h"
#include "model/storage/backup_policy.h"
#include "modbus/peer_process.h"
#include "platform/ini_store.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"

namespace {

constexpr int kMeasureSeconds = 10;

// User plus system time of the process in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

void SaveProject(const WorkbenchSandbox& sandbox, int port) {
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.NewProject();
    HmiDevice device;
    device.id = 1;
    device.name = "压机 PLC";
    device.host = "127.0.0.1";
    device.tcp_port = port;
    device.poll_ms = 100;
    hmi.devices = {device};
    for (int t = 1; t <= 100; ++t) {
        HmiTag tag;
        tag.id = t;
        tag.name = "寄存器" + std::to_string(t);
        tag.source = kHmiSourceDevice;
        tag.device_id = 1;
        tag.address = "4X" + std::to_string(t);
        hmi.tags.push_back(tag);
    }
    hmi.next_device_id = 2;
    hmi.next_tag_id = 101;
    std::string error;
    if (!hmi.SaveProject(sandbox.work() / "cpu.hmi", error, HmiBackupPolicy{})) throw std::runtime_error(error);
    const auto settings = sandbox.config() / "hmi_settings.ini";
    std::filesystem::create_directories(sandbox.config());
    hmi::platform::WriteIniInteger(settings, "RuntimeWindow", "Width", 1000);
    hmi::platform::WriteIniInteger(settings, "RuntimeWindow", "Height", 700);
}

// Percent of one core over the measured window, after the run has settled.
double MeasureRun(VirtualDisplay& display, bool paced, int port, const char* program = nullptr) {
    WorkbenchSandbox sandbox;
    if (program != nullptr)
        std::filesystem::copy_file(program, sandbox.program(), std::filesystem::copy_options::overwrite_existing);
    sandbox.set_display(display.name());
    if (!paced) sandbox.add_environment("RIDIDOD_FRAME_PACING=off");
    SaveProject(sandbox, port);
    const pid_t pid = sandbox.Start({"--locked-runtime", "--auto-start", "--project", "cpu.hmi"});
    display.AwaitDrawnWindow(pid, 0, 0);
    const bool running = WaitUntil([&] { return sandbox.LogText().find("device=压机 PLC 在线") != std::string::npos; },
                                   std::chrono::seconds(20));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long before = CpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    const long used = CpuTicks(pid) - before;
    WaitForExit(pid, std::chrono::milliseconds(0));
    if (!running) return -1.0;
    return 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / kMeasureSeconds;
}

void BM_LockedRuntimeCpuPacedAgainstFullRate(benchmark::State& state) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket"});
    VirtualDisplay display(1200, 800);
    if (!server.ready || !display.ok()) {
        state.SkipWithError("pymodbus or Xvfb did not start");
        return;
    }
    const char* anchor_program = std::getenv("RIDIDOD_ANCHOR_PROGRAM");
    double paced = 0.0;
    double full = 0.0;
    double anchor = 0.0;
    for (auto _ : state) {
        paced = MeasureRun(display, true, server.port);
        full = MeasureRun(display, false, server.port);
        if (anchor_program != nullptr) anchor = MeasureRun(display, true, server.port, anchor_program);
    }
    if (paced < 0.0 || full < 0.0 || anchor < 0.0) state.SkipWithError("the device did not come online");
    state.counters["cpu_percent_paced"] = paced;
    state.counters["cpu_percent_full_rate"] = full;
    state.counters["paced_to_full_rate"] = full > 0.0 ? paced / full : 0.0;
    if (anchor_program != nullptr) state.counters["cpu_percent_anchor_program"] = anchor;
}
BENCHMARK(BM_LockedRuntimeCpuPacedAgainstFullRate)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
