// CPU of a locked production runtime that polls 100 tags of a pymodbus server whose values do
// not change and gets no input, on an Xvfb display of its own: frames follow what is shown,
// against the same run with the frame pacing switched off (RIDIDOD_FRAME_PACING=off) and, when
// RIDIDOD_ANCHOR_PROGRAM names another build's Rididod (an earlier version), against that one.
// The paced run is also shown per thread group: its share of a core and how often it wakes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "locked_runtime_run.h"
#include "modbus/peer_process.h"

namespace {

void SaveProject(const WorkbenchSandbox& sandbox, int port) {
    TestProjectModel model;
    locked_runtime::AddPolledDevice(model, "压机 PLC", port, 100, false);
    locked_runtime::SaveRunProject(model, sandbox);
}

void ReportThreads(benchmark::State& state, const std::string& prefix,
                   const std::map<std::string, locked_runtime::ThreadLoad>& threads) {
    for (const auto& [group, load] : threads) {
        std::string name = prefix + group;
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[name + "_threads"] = load.threads;
        state.counters[name + "_cpu_percent"] = load.cpu_percent;
        state.counters[name + "_wakeups_per_s"] = load.wakeups_per_second;
    }
}

void BM_LockedRuntimeCpuPacedAgainstFullRate(benchmark::State& state) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket"});
    VirtualDisplay display(1200, 800);
    if (!server.ready || !display.ok()) {
        state.SkipWithError("pymodbus or Xvfb did not start");
        return;
    }
    locked_runtime::Run run;
    run.save_project = [&](const WorkbenchSandbox& sandbox) { SaveProject(sandbox, server.port); };
    run.online_line = "device=压机 PLC 在线";
    const char* anchor_program = std::getenv("RIDIDOD_ANCHOR_PROGRAM");
    double paced = 0.0;
    double full = 0.0;
    double anchor = 0.0;
    std::map<std::string, locked_runtime::ThreadLoad> threads;
    std::map<std::string, locked_runtime::ThreadLoad> anchor_threads;
    for (auto _ : state) {
        paced = locked_runtime::MeasureRun(display, run, nullptr, &threads);
        run.paced = false;
        full = locked_runtime::MeasureRun(display, run);
        run.paced = true;
        run.program = anchor_program;
        if (anchor_program != nullptr) anchor = locked_runtime::MeasureRun(display, run, nullptr, &anchor_threads);
        run.program = nullptr;
    }
    if (paced < 0.0 || full < 0.0 || anchor < 0.0) state.SkipWithError("the device did not come online");
    state.counters["cpu_percent_paced"] = paced;
    state.counters["cpu_percent_full_rate"] = full;
    state.counters["paced_to_full_rate"] = full > 0.0 ? paced / full : 0.0;
    if (anchor_program != nullptr) state.counters["cpu_percent_anchor_program"] = anchor;
    ReportThreads(state, "", threads);
    ReportThreads(state, "anchor_program_", anchor_threads);
}
BENCHMARK(BM_LockedRuntimeCpuPacedAgainstFullRate)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
