#pragma once

// One measured run of the real locked production runtime on an Xvfb display of the caller's,
// for the CPU benchmarks: the project is written by the caller into a fresh sandbox, the
// runtime starts it with communication on, and its CPU time is read from /proc once the device
// is online and the run has settled.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/runtime_hmi.h"
#include "model/storage/backup_policy.h"
#include "platform/ini_store.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"

namespace locked_runtime {

constexpr int kMeasureSeconds = 10;

// User plus system time of the process in clock ticks.
inline long CpuTicks(pid_t pid) {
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

// A new project whose one Modbus TCP device on 127.0.0.1 is polled every 100 ms for `registers`
// holding-register tags 4X1, 4X2, ...
inline void AddPolledDevice(RuntimeHmi& hmi, const std::string& device_name, int port, int registers, bool writable) {
    hmi.NewProject();
    HmiDevice device;
    device.id = 1;
    device.name = device_name;
    device.host = "127.0.0.1";
    device.tcp_port = port;
    device.poll_ms = 100;
    hmi.devices = {device};
    hmi.tags.clear();
    for (int t = 1; t <= registers; ++t) {
        HmiTag tag;
        tag.id = t;
        tag.name = "寄存器" + std::to_string(t);
        tag.source = kHmiSourceDevice;
        tag.device_id = 1;
        tag.address = "4X" + std::to_string(t);
        tag.writable = writable;
        hmi.tags.push_back(tag);
    }
    hmi.next_device_id = 2;
    hmi.next_tag_id = registers + 1;
}

// Saves the project as "run.hmi" in the sandbox, shown in a 1000 x 700 runtime window.
inline void SaveRunProject(RuntimeHmi& hmi, const WorkbenchSandbox& sandbox) {
    std::string error;
    if (!hmi.SaveProject(sandbox.work() / "run.hmi", error, HmiBackupPolicy{})) throw std::runtime_error(error);
    const auto settings = sandbox.config() / "hmi_settings.ini";
    std::filesystem::create_directories(sandbox.config());
    hmi::platform::WriteIniInteger(settings, "RuntimeWindow", "Width", 1000);
    hmi::platform::WriteIniInteger(settings, "RuntimeWindow", "Height", 700);
}

struct Run {
    bool paced = true;
    // Another build's Rididod to measure instead of this one's; null for this one's.
    const char* program = nullptr;
    // Writes "run.hmi" and the settings into the sandbox.
    std::function<void(const WorkbenchSandbox&)> save_project;
    // The log line that says the device is online.
    std::string online_line;
};

// Percent of one core over the measured window; -1 when the device never came online (the log
// of such a run is kept in `log`).
inline double MeasureRun(VirtualDisplay& display, const Run& run, std::string* log = nullptr) {
    WorkbenchSandbox sandbox;
    if (run.program != nullptr)
        std::filesystem::copy_file(run.program, sandbox.program(), std::filesystem::copy_options::overwrite_existing);
    sandbox.set_display(display.name());
    if (!run.paced) sandbox.add_environment("RIDIDOD_FRAME_PACING=off");
    run.save_project(sandbox);
    const pid_t pid = sandbox.Start({"--locked-runtime", "--auto-start", "--project", "run.hmi"});
    display.AwaitDrawnWindow(pid, 0, 0);
    const bool running = WaitUntil([&] { return sandbox.LogText().find(run.online_line) != std::string::npos; },
                                   std::chrono::seconds(20));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long before = CpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    const long used = CpuTicks(pid) - before;
    if (log != nullptr) *log = sandbox.LogText() + sandbox.output();
    WaitForExit(pid, std::chrono::milliseconds(0));
    if (!running) return -1.0;
    return 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / kMeasureSeconds;
}

}  // namespace locked_runtime
