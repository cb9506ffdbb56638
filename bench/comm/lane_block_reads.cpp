// What one lane costs polling 100 contiguous holding registers (4X1..4X100) of one pymodbus
// device every 100 ms, as the idle locked runtime's lane does: the product's lane, one request
// per tag, beside the same lane whose session answers a whole pass from one block request. The
// second is a measured prototype, not the product: the lane reads one tag per transaction, so
// its session fetches all registers when the pass reaches the first tag and hands the other
// tags their registers from that answer. Per run: the lane thread's share of a core and its
// wake-ups a second over the same window, and how long one request on the wire takes, which is
// what a queued write may wait behind.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "comm/steady_time.h"
#include "modbus/modbus.h"
#include "modbus/peer_process.h"
#include "model/records/all_records.h"
#include "support/thread_samples.h"

namespace {

constexpr int kRegisters = 100;
constexpr int kMeasureSeconds = 10;

HmiDevice PolledDevice(int port) {
    HmiDevice device;
    device.id = 1;
    device.host = "127.0.0.1";
    device.tcp_port = port;
    device.timeout_ms = 1000;
    device.poll_ms = 100;
    return device;
}

std::vector<HmiTag> RegisterTags() {
    std::vector<HmiTag> tags;
    for (int t = 1; t <= kRegisters; ++t) {
        HmiTag tag;
        tag.id = t;
        tag.source = 3;
        tag.device_id = 1;
        tag.address = "4X" + std::to_string(t);
        tags.push_back(tag);
    }
    return tags;
}

// Requests on the wire in the block run: how many and their summed time.
std::atomic<std::uint64_t> g_block_requests{0};
std::atomic<std::int64_t> g_block_request_ns{0};

// The prototype's session: 4X1 (offset 0) fetches the whole block, every other tag takes its
// register from the last block. Writes and anything else go to the product's session.
class BlockReadingSession final : public hmi::IDeviceSession {
public:
    explicit BlockReadingSession(const HmiDevice& device)
        : product_(hmi::CreateDeviceSession(device)),
          settings_{host_.c_str(), static_cast<uint16_t>(device.tcp_port), 1000},
          client_(ModbusMakeClient(1, ModbusPortType::Tcp, &settings_, true)) {}
    ~BlockReadingSession() override {
        delete client_->port();
        delete client_;
    }
    hmi::IoReply Read(const HmiTag& tag) override {
        const int offset = tag.id - 1;
        if (offset == 0) {
            const std::int64_t start = hmi::SteadyNowNs();
            block_good_ = ModbusIsGood(client_->readHoldingRegisters(0, kRegisters, block_));
            g_block_request_ns += hmi::SteadyNowNs() - start;
            ++g_block_requests;
        }
        if (!block_good_) return {0.0, "块读取失败", {}};
        return {block_[offset] * tag.scale + tag.offset, {}, {}};
    }
    hmi::IoReply WriteValue(const HmiTag& tag, double value) override { return product_->WriteValue(tag, value); }
    hmi::IoReply WriteText(const HmiTag& tag, const std::string& text) override {
        return product_->WriteText(tag, text);
    }

private:
    std::unique_ptr<hmi::IDeviceSession> product_;
    std::string host_ = "127.0.0.1";
    ModbusNetSettings settings_;
    ModbusClient* client_;
    uint16_t block_[kRegisters] = {};
    bool block_good_ = false;
};

struct LaneFigures {
    double cpu_percent = 0.0;
    double wakeups_per_s = 0.0;
    double passes_per_s = 0.0;
    double mean_transaction_ms = 0.0;
};

LaneFigures MeasureLane(const hmi::DeviceSessionFactory& factory, int port) {
    hmi::IoEngine engine(factory, {});
    engine.Configure({PolledDevice(port)}, RegisterTags());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    engine.Drain();
    const auto before = thread_samples::SampleThreads(getpid());
    const std::uint64_t transactions_before = engine.LaneStatuses().at(0).transactions;
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    const thread_samples::ThreadLoad lane =
        thread_samples::CompareThreads(before, thread_samples::SampleThreads(getpid()), kMeasureSeconds)["io lane"];
    const hmi::LaneStatus status = engine.LaneStatuses().at(0);
    engine.Stop();
    LaneFigures figures;
    figures.cpu_percent = lane.cpu_percent;
    figures.wakeups_per_s = lane.wakeups_per_second;
    figures.passes_per_s =
        static_cast<double>(status.transactions - transactions_before) / kRegisters / kMeasureSeconds;
    figures.mean_transaction_ms = status.mean_ms;
    return figures;
}

void BM_LaneOneRequestPerTagAgainstOneBlockRequest(benchmark::State& state) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket"});
    if (!server.ready) {
        state.SkipWithError("pymodbus server did not start");
        return;
    }
    LaneFigures per_tag;
    LaneFigures block;
    for (auto _ : state) {
        per_tag = MeasureLane(hmi::CreateDeviceSession, server.port);
        g_block_requests = 0;
        g_block_request_ns = 0;
        block = MeasureLane([](const HmiDevice& device) { return std::make_unique<BlockReadingSession>(device); },
                            server.port);
    }
    state.counters["per_tag_cpu_percent"] = per_tag.cpu_percent;
    state.counters["per_tag_wakeups_per_s"] = per_tag.wakeups_per_s;
    state.counters["per_tag_passes_per_s"] = per_tag.passes_per_s;
    state.counters["per_tag_request_ms"] = per_tag.mean_transaction_ms;
    state.counters["block_cpu_percent"] = block.cpu_percent;
    state.counters["block_wakeups_per_s"] = block.wakeups_per_s;
    state.counters["block_passes_per_s"] = block.passes_per_s;
    state.counters["block_request_ms"] =
        g_block_requests > 0 ? static_cast<double>(g_block_request_ns) / 1e6 / static_cast<double>(g_block_requests)
                             : 0.0;
}
BENCHMARK(BM_LaneOneRequestPerTagAgainstOneBlockRequest)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
