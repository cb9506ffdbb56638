// One frame of the maintenance board drawn into a headless GUI context, the window's own CPU
// time without the renderer's: 1 024 devices on running lanes and 100 000 PLC tags (goal under
// 2 ms). The anchors are an empty frame and the same board without lanes, in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "comm/io_engine.h"
#include "runtime/engine_test_host.h"
#include "runtime/maintenance_board.h"
#include "support/headless_frame.h"
#include "support/interface_font_gui.h"
#include "support/plc_devices_and_tags.h"

namespace {

void EmptyFrame(benchmark::State& state) {
    InterfaceFontGui gui;
    for (auto _ : state) HeadlessFrame([] {});
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond);

void MaintenanceBoardFrame(benchmark::State& state, bool lanes) {
    InterfaceFontGui gui;
    auto runtime = std::make_unique<EngineFixture>();
    hmi::IoEngine& engine = runtime->host.engine;
    runtime->model.devices.clear();
    runtime->model.tags.clear();
    AddPlcDevicesAndTags(runtime->model, 1024, 100000);
    if (lanes) engine.Configure(runtime->model.devices, runtime->model.tags);
    runtime->state.communication_on = true;
    runtime->state.show_maintenance_board = true;
    const auto draw = [&] { hmi::DrawMaintenanceBoard(runtime->model, runtime->state, runtime->host); };
    HeadlessFrame(draw);
    for (auto _ : state) HeadlessFrame(draw);
    state.counters["lanes"] = static_cast<double>(engine.LaneStatuses().size());
    engine.Stop();
}
BENCHMARK_CAPTURE(MaintenanceBoardFrame, running_lanes, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MaintenanceBoardFrame, no_lanes, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
