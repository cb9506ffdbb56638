// One frame of the maintenance board drawn into a headless GUI context, the window's own CPU
// time without the renderer's: 1 024 devices on running lanes and 100 000 PLC tags (goal under
// 2 ms). The anchors are an empty frame and the same board without lanes, in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/runtime_hmi.h"
#include "runtime/runtime_state.h"
#include "comm/device_session.h"
#include "support/headless_frame.h"
#include "support/interface_font_gui.h"
#include "support/plc_devices_and_tags.h"
#include "comm/io_engine.h"

namespace {

void EmptyFrame(benchmark::State& state)
{
    InterfaceFontGui gui;
    for (auto _ : state)
        HeadlessFrame([] {});
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond);

void MaintenanceBoardFrame(benchmark::State& state, bool lanes)
{
    InterfaceFontGui gui;
    auto hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    hmi->devices.clear();
    hmi->tags.clear();
    AddPlcDevicesAndTags(*hmi, 1024, 100000);
    if (lanes)
        hmi->io_engine->Configure(hmi->devices, hmi->tags);
    hmi->runtime_state->communication_on = true;
    hmi->runtime_state->show_maintenance_board = true;
    HeadlessFrame([&] { hmi->DrawMaintenanceBoard(); });
    for (auto _ : state)
        HeadlessFrame([&] { hmi->DrawMaintenanceBoard(); });
    state.counters["lanes"] = static_cast<double>(hmi->io_engine->LaneStatuses().size());
    hmi->io_engine->Stop();
}
BENCHMARK_CAPTURE(MaintenanceBoardFrame, running_lanes, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MaintenanceBoardFrame, no_lanes, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
