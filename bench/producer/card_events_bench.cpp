// Card events and firmware upgrade through the producer's exports against the card simulator
// process, each beside an anchor measured in the same run: one bare test command to the simulator.
//   event delivery, simulator send to EventGetData return     goal: < 1 ms p99 on a quiet machine
//   firmware transfer of a 4 MiB image                          goal: the time beside the upgrade's
//                                                               own waits (poll interval) < 10 %
#include "producer/event_packets.h"
#include "producer/open_road.h"
#include "producer/simulated_cards.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const int kSamples = 2000;
const uint32_t kFirmwareBytes = 4u << 20;
const double kPollIntervalMs = 500;
const int kPollIntervals = 4;

double Percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<size_t>(fraction * (samples.size() - 1))];
}

void Report(benchmark::State& state, const std::vector<double>& samples) {
    state.counters["p50_us"] = Percentile(samples, 0.5);
    state.counters["p99_us"] = Percentile(samples, 0.99);
}

void BM_SimulatorCommandAnchor(benchmark::State& state) {
    SimulatedCards cards;
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(cards.simulator.Command("get " + kCardAt100.path + " 4000 4"));
            samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    Report(state, samples);
}
BENCHMARK(BM_SimulatorCommandAnchor)->Iterations(1)->Unit(benchmark::kMillisecond);

// A consumer thread waits in EventGetData; the time runs from the simulator's send (its monotonic
// clock, the same as ours) to the consumer's return.
void BM_EventDeliverySimulatorSendToGetData(benchmark::State& state) {
    SimulatedCards cards;
    OpenRoad road;
    void* hEvent = nullptr;
    if (road.lib.GCRegisterEvent(road.hIface, 1002, &hEvent) != 0) {
        state.SkipWithError("register failed");
        return;
    }
    const std::vector<uint8_t> packet = EventPacket(EventRecordBytes(12, 1, 1));
    const std::string push = "push " + kCardAt100.path + " 3 " + HexOf(std::string(packet.begin(), packet.end()));
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            std::atomic<bool> bWaiting{false};
            Clock::time_point returned;
            int32_t nRet = -1;
            std::thread consumer([&] {
                uint64_t record[2];
                size_t nSize = sizeof record;
                bWaiting = true;
                nRet = road.lib.EventGetData(hEvent, record, &nSize, 5000);
                returned = Clock::now();
            });
            while (!bWaiting) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const Clock::time_point start(std::chrono::nanoseconds(std::stoll(cards.simulator.Command(push))));
            consumer.join();
            if (nRet != 0) {
                state.SkipWithError("no event");
                return;
            }
            samples.push_back(std::chrono::duration<double, std::micro>(returned - start).count());
        }
    }
    Report(state, samples);
    road.lib.GCUnregisterEvent(road.hIface, 1002);
}
BENCHMARK(BM_EventDeliverySimulatorSendToGetData)->Iterations(1)->Unit(benchmark::kMillisecond);

// The whole upgrade from GCLoadUpgradeFile to a progress of 100. Its own waits are the poll
// intervals: one while the host sends, then one after each of the card's first three quarters
// (the simulated card programs a quarter per progress read). The transfer ends when the card takes
// the last chunk; it runs inside the first interval.
void BM_FirmwareUpgrade4MiB(benchmark::State& state) {
    SimulatedCards cards;
    const std::string path = (cards.folder / "firmware.bin").string();
    {
        std::string bytes(kFirmwareBytes, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
        FILE* file = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    OpenRoad road;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (road.lib.GCLoadUpgradeFile(road.hIface, path.c_str()) != 0) {
            state.SkipWithError("upgrade refused");
            return;
        }
        int32_t nProgress = 0;
        while (nProgress < 100) {
            if (road.lib.GCGetUpgradeProcess(road.hIface, &nProgress) != 0) {
                state.SkipWithError("upgrade failed");
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const auto end = Clock::now();
        const Clock::time_point transferred(
            std::chrono::nanoseconds(std::stoll(cards.simulator.Command("firmware-done " + kCardAt100.path))));
        const double total = std::chrono::duration<double, std::milli>(end - start).count();
        const double waits = kPollIntervals * kPollIntervalMs;
        state.counters["total_ms"] = total;
        state.counters["transfer_ms"] = std::chrono::duration<double, std::milli>(transferred - start).count();
        state.counters["waits_ms"] = waits;
        state.counters["rest_pct"] = 100.0 * (total - waits) / total;
        state.SetIterationTime(total / 1000.0);
    }
}
BENCHMARK(BM_FirmwareUpgrade4MiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
