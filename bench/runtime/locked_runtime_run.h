#pragma once

// One measured run of the real locked production runtime on an Xvfb display of the caller's,
// for the CPU benchmarks: the project is written by the caller into a fresh sandbox, the
// runtime starts it with communication on, and its CPU time is read from /proc once the device
// is online and the run has settled.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "platform/ini_store.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"
#include "support/thread_samples.h"

namespace locked_runtime {

constexpr int kMeasureSeconds = 10;

using thread_samples::CompareThreads;
using thread_samples::CpuTicks;
using thread_samples::SampleThreads;
using thread_samples::ThreadLoad;

// A new project whose one Modbus TCP device on 127.0.0.1 is polled every 100 ms for `registers`
// holding-register tags 4X1, 4X2, ...
inline void AddPolledDevice(HmiProjectModel& model, const std::string& device_name, int port, int registers,
                            bool writable) {
    model.NewProject();
    HmiDevice device;
    device.id = 1;
    device.name = device_name;
    device.host = "127.0.0.1";
    device.tcp_port = port;
    device.poll_ms = 100;
    model.devices = {device};
    model.tags.clear();
    for (int t = 1; t <= registers; ++t) {
        HmiTag tag;
        tag.id = t;
        tag.name = "寄存器" + std::to_string(t);
        tag.source = kHmiSourceDevice;
        tag.device_id = 1;
        tag.address = "4X" + std::to_string(t);
        tag.writable = writable;
        model.tags.push_back(tag);
    }
    model.next_device_id = 2;
    model.next_tag_id = registers + 1;
}

// Fills the project's first page with `count` widgets of nine kinds in turn, in a grid of 20 x 15
// that covers the canvas of a 1000 x 700 window, bound in turn to the first `registers` tags.
inline void AddMixedWidgets(HmiProjectModel& model, int count, int registers) {
    constexpr int kKinds[] = {kHmiWidgetNumericDisplay, kHmiWidgetLamp,         kHmiWidgetButton,
                              kHmiWidgetText,           kHmiWidgetMeter,        kHmiWidgetProgressBar,
                              kHmiWidgetImage,          kHmiWidgetToggleSwitch, kHmiWidgetSystemTime};
    model.widgets.clear();
    for (int w = 0; w < count; ++w) {
        HmiWidget widget;
        widget.id = w + 1;
        widget.page_id = model.pages.front().id;
        widget.type = kKinds[w % std::size(kKinds)];
        widget.tag_id = w % registers + 1;
        widget.x = 4.0f + 48.0f * static_cast<float>(w % 20);
        widget.y = 4.0f + 36.0f * static_cast<float>(w / 20);
        widget.width = 44.0f;
        widget.height = 32.0f;
        widget.minimum = 0.0;
        widget.maximum = 100.0;
        widget.text = "控件" + std::to_string(w + 1);
        widget.name = widget.text;
        if (widget.type == kHmiWidgetImage) widget.vector_symbol = w % 24;
        model.widgets.push_back(widget);
    }
    model.next_widget_id = count + 1;
}

// Saves the project as "run.hmi" in the sandbox, shown in a 1000 x 700 runtime window.
inline void SaveRunProject(HmiProjectModel& model, const WorkbenchSandbox& sandbox) {
    std::string error;
    if (!SaveSessionProject(model, sandbox.work() / "run.hmi", error)) throw std::runtime_error(error);
    const auto settings = sandbox.config() / "hmi_settings.ini";
    std::filesystem::create_directories(sandbox.config());
    hmi::platform::WriteIniInteger(settings, "RuntimeWindow", "Width", 1000);
    hmi::platform::WriteIniInteger(settings, "RuntimeWindow", "Height", 700);
}

// Saves a project whose device "线体 PLC" on 127.0.0.1:`port` has `registers` writable tags and
// whose page shows `widgets` widgets bound to them (AddMixedWidgets). The page's buttons and
// switches write to the registers; a read-only tag would fail the start check.
inline void SavePageProject(const WorkbenchSandbox& sandbox, int port, int widgets, int registers) {
    TestProjectModel model;
    AddPolledDevice(model, "线体 PLC", port, registers, true);
    AddMixedWidgets(model, widgets, registers);
    SaveRunProject(model, sandbox);
}

struct Run {
    bool paced = true;
    // Another build's Rididod to measure instead of this one's; null for this one's.
    const char* program = nullptr;
    // Writes "run.hmi" and the settings into the sandbox.
    std::function<void(const WorkbenchSandbox&)> save_project;
    // The log line that says the device is online.
    std::string online_line;
    // Load the run is measured under, such as a writer changing the device's registers: made
    // once the device is online, before the run settles, and dropped after the measured window,
    // so that the wait for the window and the device does not count into it.
    std::function<std::shared_ptr<void>()> load;
};

// Starts the run, waits until its device is online and the run has settled, and hands the
// process to `observe` while it runs. False when the device never came online (the log of such a
// run is kept in `log`).
inline bool ObserveRun(VirtualDisplay& display, const Run& run, const std::function<void(pid_t)>& observe,
                       std::string* log = nullptr) {
    WorkbenchSandbox sandbox;
    if (run.program != nullptr)
        std::filesystem::copy_file(run.program, sandbox.program(), std::filesystem::copy_options::overwrite_existing);
    sandbox.set_display(display.name());
    if (!run.paced) sandbox.add_environment("RIDIDOD_FRAME_PACING=off");
    run.save_project(sandbox);
    const pid_t pid = sandbox.Start({"--locked-runtime", "--auto-start", "--project", "run.hmi"});
    display.AwaitDrawnWindow(pid);
    const bool running = WaitUntil([&] { return sandbox.LogText().find(run.online_line) != std::string::npos; },
                                   std::chrono::seconds(20));
    std::shared_ptr<void> load = running && run.load ? run.load() : nullptr;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (running) observe(pid);
    load.reset();
    if (log != nullptr) *log = sandbox.LogText() + sandbox.output();
    WaitForExit(pid, std::chrono::milliseconds(0));
    return running;
}

// Percent of one core over the measured window; -1 when the device never came online.
// With `threads`, the same window per thread group.
inline double MeasureRun(VirtualDisplay& display, const Run& run, std::string* log = nullptr,
                         std::map<std::string, ThreadLoad>* threads = nullptr) {
    long used = 0;
    const bool running = ObserveRun(
        display, run,
        [&](pid_t pid) {
            const auto threads_before = SampleThreads(pid);
            const long before = CpuTicks(pid);
            std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
            used = CpuTicks(pid) - before;
            if (threads != nullptr) *threads = CompareThreads(threads_before, SampleThreads(pid), kMeasureSeconds);
        },
        log);
    if (!running) return -1.0;
    return 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / kMeasureSeconds;
}

}  // namespace locked_runtime
