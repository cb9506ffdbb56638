// The runtime tick at the caps: 100000 tags on 1024 devices, 1000 readings in one frame. The
// devices' sessions hold every read, so the lane threads sleep and only the GUI thread's work
// is measured; the readings are handed in as one drained batch.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "comm/io_engine.h"
#include "comm/io_records.h"
#include "display/display_state.h"
#include "editor/direct_address_tags.h"
#include "editor/editor_state.h"
#include "runtime/run_control.h"
#include "runtime/runtime_callbacks.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"
#include "runtime/runtime_tick.h"
#include "runtime/value_writes.h"
#include "support/designer_bench_host.h"
#include "support/display_bench_host.h"
#include "support/parked_session.h"

namespace {

constexpr int kDevices = 1024;
constexpr int kTags = 100000;
constexpr int kReadings = 1000;

// The runtime wired as the program wires it, its engine's devices parked; the tick's sync of
// the hidden direct-address tags is the editor's, as in the program.
class ParkedEngineHost final : public TestRuntimeHost {
public:
    hmi::IoEngine* Engine() override { return &engine; }
    void SyncDirectAddressTags() override { sync_direct_address_tags(); }

    std::function<void()> sync_direct_address_tags;
    hmi::IoEngine engine{[](const HmiDevice&) { return std::make_unique<ParkedSession>(); }, &hmi::LogMomentaryRelease};
};

struct ParkedRuntime {
    bool RuntimeTick() { return hmi::RuntimeTick(model, state, host); }
    bool ApplyIoResults(const hmi::IoResults& results) { return hmi::ApplyIoResults(model, state, host, results); }
    void SetRunning(bool on) { hmi::SetRunning(model, state, host, on); }

    ParkedRuntime() {
        host.sync_direct_address_tags = [this] { hmi::SyncAllDirectAddressTags(model, editor, designer_host); };
    }

    TestProjectModel model;
    hmi::EditorState editor;
    hmi::DisplayState display;
    hmi::RuntimeState state{[this](const hmi::AlarmEvent& event) { hmi::OnAlarmEvent(model, state, host, event); }};
    ParkedEngineHost host;
    DisplayBenchHost display_host{model, state, host};
    DesignerBenchHost designer_host{model, editor, state, host, display, display_host};
};

std::unique_ptr<ParkedRuntime> RunningAtCaps() {
    auto hmi = std::make_unique<ParkedRuntime>();
    for (int d = 1; d <= kDevices; ++d) {
        HmiDevice device;
        device.id = d;
        device.name = "PLC " + std::to_string(d);
        device.host = "127.0.0.1";
        device.poll_ms = 1000;
        hmi->model.devices.push_back(device);
    }
    for (int t = 1; t <= kTags; ++t) {
        HmiTag tag;
        tag.id = t;
        tag.source = kHmiSourceDevice;
        tag.device_id = (t - 1) * kDevices / kTags + 1;
        tag.address = "4X" + std::to_string(t % 60000);
        hmi->model.tags.push_back(tag);
    }
    hmi->SetRunning(true);
    hmi->RuntimeTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return hmi;
}

hmi::IoResults Readings(int round) {
    hmi::IoResults results;
    for (int i = 0; i < kReadings; ++i) {
        hmi::TagReading reading;
        reading.tag_id = 1 + (i * 97 + round) % kTags;
        reading.device_id = (reading.tag_id - 1) * kDevices / kTags + 1;
        reading.value = round + i;
        reading.time = round;
        if (i % 50 == 0) reading.error = "读取超时";
        // Passes end far less often than readings come: one in ten here, silent with the errors.
        if (i % 10 == 0) {
            const hmi::DeviceAnswer said =
                reading.error.empty() ? hmi::DeviceAnswer::kAnswered : hmi::DeviceAnswer::kSilent;
            results.passes.push_back({reading.device_id, said, reading.error, reading.time});
        }
        results.readings.push_back(reading);
    }
    return results;
}

// One frame's whole tick: the passes over the tag list, Configure of the unchanged engine and
// the 1000 readings with the device online rule over the device passes among them.
void BM_RuntimeTickWith1000ReadingsAtCaps(benchmark::State& state) {
    ParkedSession::Hold(true);
    auto hmi = RunningAtCaps();
    std::vector<hmi::IoResults> batches;
    for (int round = 0; round < 16; ++round) batches.push_back(Readings(round));
    int round = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hmi->RuntimeTick());
        benchmark::DoNotOptimize(hmi->ApplyIoResults(batches[round++ % batches.size()]));
    }
    ParkedSession::Hold(false);
    hmi->SetRunning(false);
}
BENCHMARK(BM_RuntimeTickWith1000ReadingsAtCaps)->Unit(benchmark::kMicrosecond);

// The readings alone, to tell their share from the passes over the lists.
void BM_ApplyReadingsAtCaps(benchmark::State& state) {
    ParkedSession::Hold(true);
    auto hmi = RunningAtCaps();
    std::vector<hmi::IoResults> batches;
    for (int round = 0; round < 16; ++round) batches.push_back(Readings(round));
    int round = 0;
    for (auto _ : state) benchmark::DoNotOptimize(hmi->ApplyIoResults(batches[round++ % batches.size()]));
    ParkedSession::Hold(false);
    hmi->SetRunning(false);
}
BENCHMARK(BM_ApplyReadingsAtCaps)->Unit(benchmark::kMicrosecond);

// The engine's own share of the tick: Configure of the unchanged lanes at the caps.
void BM_EngineConfigureShareAtCaps(benchmark::State& state) {
    ParkedSession::Hold(true);
    auto hmi = RunningAtCaps();
    for (auto _ : state) hmi::ConfigureIoEngine(hmi->model, hmi->host.engine);
    ParkedSession::Hold(false);
    hmi->SetRunning(false);
}
BENCHMARK(BM_EngineConfigureShareAtCaps)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
