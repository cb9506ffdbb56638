// Round trips per second of one-tag reads through the S7, MC 3E and FINS sessions over loopback:
// S7 against node-snap7's server, beside node-snap7's own client against the same server in the
// same run; MC and FINS against the fake servers of the tests.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "comm/device_session.h"
#include "comm/support/fake_plc_server.h"
#include "model/records/all_records.h"
#include "s7/s7_server_peer.h"

namespace {

HmiDevice Device(int transport, int port) {
    HmiDevice device;
    device.transport = transport;
    device.host = "127.0.0.1";
    device.tcp_port = port;
    device.timeout_ms = 2000;
    device.s7_rack = 0;
    device.s7_slot = 2;
    return device;
}

HmiTag Tag(const char* address) {
    HmiTag tag;
    tag.address = address;
    tag.value_type = kHmiValueInt16;
    return tag;
}

void ReadThroughSession(benchmark::State& state, int transport, int port, const char* address, double expected) {
    if (port == 0) {
        state.SkipWithError("peer did not start (tools/install-peers.sh)");
        return;
    }
    auto session = hmi::CreateDeviceSession(Device(transport, port));
    const HmiTag tag = Tag(address);
    for (auto _ : state) {
        const hmi::IoReply reply = session->Read(tag);
        if (!reply.error.empty() || reply.value != expected) {
            state.SkipWithError(reply.error.empty() ? "wrong value" : reply.error.c_str());
            break;
        }
    }
    state.counters["reads_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

S7ServerPeer& S7Peer() {
    static S7ServerPeer peer;
    return peer;
}

void BM_S7SessionReadDbWord(benchmark::State& state) {
    ReadThroughSession(state, kHmiTransportS7Tcp, S7Peer().port, "DB1.DBW0", 1234);
}

// node-snap7's client runs in its own process for two seconds and reports its own rate.
void BM_Snap7ClientReadDbWord(benchmark::State& state) {
    double rate = 0;
    for (auto _ : state) {
        PeerProcess node({"/usr/bin/env", "node", std::string(RIDIDOD_SOURCE_DIR) + "/tools/peers/s7/s7client_bench.js",
                          std::to_string(S7Peer().port), "2"});
        const std::string line = node.readLine(15000);
        if (line.rfind("READS_PER_SECOND ", 0) != 0) {
            state.SkipWithError(("node-snap7 client: " + line).c_str());
            return;
        }
        rate = std::atof(line.c_str() + 17);
    }
    state.counters["reads_per_second"] = rate;
}

void BM_McSessionReadWord(benchmark::State& state) {
    FakePlcServer server("mc/mc3e_server.py", "normal", {"--quiet"});
    ReadThroughSession(state, kHmiTransportMc3eTcp, server.port(), "D100", 0x2064);
}

void BM_FinsSessionReadWord(benchmark::State& state) {
    FakePlcServer server("fins/fins_server.py", "normal", {"--quiet"});
    ReadThroughSession(state, kHmiTransportFinsTcp, server.port(), "D100", 0x1064);
}

BENCHMARK(BM_S7SessionReadDbWord)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Snap7ClientReadDbWord)->Iterations(1)->UseRealTime();
BENCHMARK(BM_McSessionReadWord)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FinsSessionReadWord)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
