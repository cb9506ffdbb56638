// The commissioning windows drawn into a headless GUI context, the window's own CPU time without
// the renderer's: one frame of the communication diagnostics with 1 024 devices on running lanes
// and 100 000 PLC tags (goal under 3 ms), and the connection check at the project file's caps
// from the menu's opening to the frame that shows its table (goal under 50 ms). The anchors are
// an empty frame and the project checker's run alone, both on the same project in the same run.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "checks/check_windows.h"
#include "checks/check_windows_state.h"
#include "checks/project_checker.h"
#include "model/project/project_model_test_support.h"
#include "runtime/runtime_state.h"
#include "support/check_windows_bench_host.h"
#include "support/headless_frame.h"
#include "support/interface_font_gui.h"
#include "support/plc_devices_and_tags.h"

namespace {

constexpr int kDevices = 1024;
constexpr int kTags = 100000;
constexpr int kWidgets = 10000;
constexpr int kPages = 1000;

// The check windows with the project, the runtime state their look-ups index and the host.
struct CommissioningWindows {
    void DrawCommDiagnostics() { hmi::DrawCommDiagnostics(model, windows, host); }
    void DrawConnectionCheck() { hmi::DrawConnectionCheck(model, windows, host); }

    TestProjectModel model;
    hmi::RuntimeState runtime{[](const hmi::AlarmEvent&) {}};
    hmi::CheckWindowsState windows;
    // Declared last, so the lanes stop before the records go.
    CheckWindowsBenchHost host{model, runtime};
};

// Devices on closed local ports with PLC tags spread over them, and widgets bound to them over
// the pages.
std::unique_ptr<CommissioningWindows> CapsProject() {
    auto windows = std::make_unique<CommissioningWindows>();
    HmiProjectModel& project = windows->model;
    project.pages.clear();
    for (int id = 1; id <= kPages; ++id) {
        HmiPage page;
        page.id = id;
        page.name = "页面" + std::to_string(id);
        project.pages.push_back(page);
    }
    AddPlcDevicesAndTags(project, kDevices, kTags);
    for (int id = 1; id <= kWidgets; ++id) {
        HmiWidget widget;
        widget.id = id;
        widget.page_id = id % kPages + 1;
        widget.type = 1;
        widget.tag_id = id % 3 == 0 ? kTags + id : id;  // every third binding is broken
        project.widgets.push_back(widget);
    }
    return windows;
}

void EmptyFrame(benchmark::State& state) {
    InterfaceFontGui gui;
    for (auto _ : state) HeadlessFrame([] {});
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond);

// With the lanes running, and (the second, as a measure of the engine's share) without any.
void CommDiagnosticsFrame(benchmark::State& state, bool lanes) {
    InterfaceFontGui gui;
    const auto windows = CapsProject();
    if (lanes) windows->host.engine.Configure(windows->model.devices, windows->model.tags);
    windows->windows.show_comm_diagnostics = true;
    HeadlessFrame([&] { windows->DrawCommDiagnostics(); });
    for (auto _ : state) HeadlessFrame([&] { windows->DrawCommDiagnostics(); });
    state.counters["lanes"] = static_cast<double>(windows->host.engine.LaneStatuses().size());
    windows->host.engine.Stop();
}
BENCHMARK_CAPTURE(CommDiagnosticsFrame, running_lanes, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CommDiagnosticsFrame, no_lanes, false)->Unit(benchmark::kMillisecond);

void CompileProjectAtCaps(benchmark::State& state) {
    const auto windows = CapsProject();
    std::size_t findings = 0;
    for (auto _ : state) findings = CompileProjectModel(windows->model, windows->host.VisionKeys()).size();
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(CompileProjectAtCaps)->Unit(benchmark::kMillisecond);

// "绑定检查" sets both flags; the next frame runs the checker and draws the table.
void ConnectionCheckOpenToTable(benchmark::State& state) {
    InterfaceFontGui gui;
    const auto windows = CapsProject();
    for (auto _ : state) {
        state.PauseTiming();
        windows->windows.connection_check_open = false;
        HeadlessFrame([&] { windows->DrawConnectionCheck(); });
        state.ResumeTiming();
        windows->windows.connection_check_open = true;
        windows->windows.connection_check_requested = true;
        HeadlessFrame([&] { windows->DrawConnectionCheck(); });
    }
    state.counters["findings"] = static_cast<double>(windows->windows.connection_check_issues.size());
}
BENCHMARK(ConnectionCheckOpenToTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
