// CPU of a locked production runtime showing a page of 300 widgets of mixed kinds bound to 100
// registers of a pymodbus server, polled every 100 ms, while this program changes every register
// ten times a second through libmodbus (from the device's coming online to the end of the measured
// window, so the writes per run stay the same however long the start takes): the paced runtime
// against the same run with the frame pacing switched off (RIDIDOD_FRAME_PACING=off), on an Xvfb
// display of its own, and, when RIDIDOD_ANCHOR_PROGRAM names another build's Rididod, against
// that one paced.
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "locked_runtime_run.h"
#include "modbus/peer_process.h"

namespace {

constexpr int kRegisters = 100;
constexpr int kWidgets = 300;

// Writes every register ten times a second, each time with new values, until destroyed; each
// write counts into `writes`.
class ChangingRegisters {
public:
    ChangingRegisters(int port, std::atomic<long>& writes) : writes_(writes), thread_([this, port] { Run(port); }) {}
    ~ChangingRegisters() {
        stop_ = true;
        thread_.join();
    }
    ChangingRegisters(const ChangingRegisters&) = delete;
    ChangingRegisters& operator=(const ChangingRegisters&) = delete;

private:
    void Run(int port) {
        modbus_t* context = modbus_new_tcp("127.0.0.1", port);
        if (context == nullptr) return;
        modbus_set_slave(context, 1);
        if (modbus_connect(context) == 0) {
            // Addresses 0..100 cover 4X1..4X100 whichever way the addresses count.
            std::uint16_t values[kRegisters + 1];
            auto next = std::chrono::steady_clock::now();
            for (std::uint16_t round = 0; !stop_; ++round) {
                for (int r = 0; r <= kRegisters; ++r) values[r] = static_cast<std::uint16_t>((round + r) % 100);
                if (modbus_write_registers(context, 0, kRegisters + 1, values) == kRegisters + 1) ++writes_;
                next += std::chrono::milliseconds(100);
                std::this_thread::sleep_until(next);
            }
            modbus_close(context);
        }
        modbus_free(context);
    }

    std::atomic<bool> stop_{false};
    std::atomic<long>& writes_;
    std::thread thread_;
};

void BM_LockedRuntimePageCpuPacedAgainstFullRate(benchmark::State& state) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket"});
    VirtualDisplay display(1200, 800);
    if (!server.ready || !display.ok()) {
        state.SkipWithError("pymodbus or Xvfb did not start");
        return;
    }
    std::atomic<long> writes{0};
    int runs = 0;
    locked_runtime::Run run;
    run.save_project = [&](const WorkbenchSandbox& sandbox) {
        locked_runtime::SavePageProject(sandbox, server.port, kWidgets, kRegisters);
    };
    run.online_line = "device=线体 PLC 在线";
    // The registers change only while a run settles and is measured.
    run.load = [&] {
        ++runs;
        return std::make_shared<ChangingRegisters>(server.port, writes);
    };
    const char* anchor_program = std::getenv("RIDIDOD_ANCHOR_PROGRAM");
    double paced = 0.0;
    double full = 0.0;
    double anchor = 0.0;
    std::string log;
    for (auto _ : state) {
        paced = locked_runtime::MeasureRun(display, run, &log);
        run.paced = false;
        if (paced >= 0.0) full = locked_runtime::MeasureRun(display, run, &log);
        run.paced = true;
        run.program = anchor_program;
        if (anchor_program != nullptr && full >= 0.0) anchor = locked_runtime::MeasureRun(display, run, &log);
    }
    if (paced < 0.0 || full < 0.0 || anchor < 0.0) {
        state.SkipWithError(("the device did not come online:\n" + log).c_str());
        return;
    }
    state.counters["cpu_percent_paced"] = paced;
    state.counters["cpu_percent_full_rate"] = full;
    state.counters["paced_to_full_rate"] = full > 0.0 ? paced / full : 0.0;
    state.counters["register_writes"] = static_cast<double>(writes);
    state.counters["register_writes_per_run"] = runs > 0 ? static_cast<double>(writes) / runs : 0.0;
    if (anchor_program != nullptr) state.counters["cpu_percent_anchor_program"] = anchor;
}
BENCHMARK(BM_LockedRuntimePageCpuPacedAgainstFullRate)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
