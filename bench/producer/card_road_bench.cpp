// Register access through the producer's exports against the card simulator process, each beside
// an anchor measured in the same run: one bare request and answer on the driver socket. The
// repetitions of all take turns in a random order, so that a change of the machine's load falls on
// a measure and its anchor alike; the client and the simulator share one core (see below).
//   4-byte register read beside the same request sent bare    goal: <= 1.25x
//     (in alternating turns with it, each turn 200 of each; also beside a bare close request;
//     into a heap buffer and into one on the reader's stack)
//   4-byte register read, simulator round trip included      goal: < 50 us median
//   2,048-byte read (three GenCP chunks)                      goal: < 200 us median
//   GCInitLib to the first interface opened                   goal: < 20 ms
#include "producer/open_road.h"
#include "producer/simulated_cards.h"
#include "support/alternating_turns.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

SimulatedCards& Cards() {
    static SimulatedCards cards;
    return cards;
}

// A bare connection to the simulator's driver socket, for the anchor's request and answer.
int ConnectToSimulator() {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, Cards().simulator.SocketPath().c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

void BM_SocketRoundTripAnchor(benchmark::State& state) {
    const int fd = ConnectToSimulator();
    const LC_WIRE_REQUEST request = {LC_WIRE_CLOSE, 0, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        send(fd, &request, sizeof request, MSG_NOSIGNAL);
        LC_WIRE_RESPONSE response = {};
        recv(fd, &response, sizeof response, MSG_WAITALL);
        benchmark::DoNotOptimize(response);
    }
    close(fd);
}
BENCHMARK(BM_SocketRoundTripAnchor)->Repetitions(5)->ReportAggregatesOnly(true);

void ReadThroughExports(benchmark::State& state, size_t nLength) {
    // The simulator is started here too, so that a read measured alone has its cards.
    Cards();
    OpenRoad road;
    std::vector<uint8_t> buffer(nLength);
    for (auto _ : state) {
        size_t nSize = nLength;
        if (road.lib.GCReadPort(road.hIface, 0x4000, buffer.data(), &nSize) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_Read4BytesThroughExports(benchmark::State& state) { ReadThroughExports(state, 4); }
BENCHMARK(BM_Read4BytesThroughExports)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Read2048BytesThroughExports(benchmark::State& state) { ReadThroughExports(state, 2048); }
BENCHMARK(BM_Read2048BytesThroughExports)->Repetitions(5)->ReportAggregatesOnly(true);

// Requests of each per turn: a burst of load falls on both turns.
constexpr int kRequestsPerTurn = 200;

// The 4-byte read into a buffer on the heap, as consumers pass one, and `bare` in alternating turns:
// "read_to_<anchor>" is the ratio of their times. `bare` sends its request on `fd` and takes the
// answer whole; false when it failed.
// With `bStackBuffer` the buffer is a local of the reading code instead, as C consumers pass one.
template <typename Bare>
void ReadBeside(benchmark::State& state, OpenRoad& road, const std::string& anchor, Bare bare,
                bool bStackBuffer = false) {
    std::vector<uint8_t> buffer(4);
    bool failed = false;
    RunAlternatingTurns(
        state, {"read", anchor}, [] {},
        [&] {
            uint8_t local[4] = {};
            uint8_t* pBuffer = bStackBuffer ? local : buffer.data();
            for (int i = 0; i < kRequestsPerTurn; ++i) {
                size_t nSize = sizeof local;
                failed |= road.lib.GCReadPort(road.hIface, 0x4000, pBuffer, &nSize) != 0;
            }
            benchmark::DoNotOptimize(local);
        },
        [&] {
            for (int i = 0; i < kRequestsPerTurn; ++i) failed |= !bare();
        });
    if (failed) state.SkipWithError("a request failed");
}

// A pair's answer body holds both answers, each its header and bytes.
bool BothRanWithBytesBack(const uint8_t* pBody, size_t nSize) {
    LC_WIRE_RESPONSE answers[2] = {};
    size_t nAt = 0;
    for (LC_WIRE_RESPONSE& own : answers) {
        if (nSize - nAt < sizeof own) return false;
        memcpy(&own, pBody + nAt, sizeof own);
        nAt += sizeof own;
        if (nSize - nAt < own.nOutSize) return false;
        nAt += own.nOutSize;
    }
    return answers[0].nStatus == 0 && answers[1].nStatus == 0 && answers[1].nOutSize > 0;
}

// The anchor is the read's own request, as the producer sent it, sent again bare and its answer
// taken whole: what the card service does for the read falls on both, so the ratio is what the
// producer adds to the request and answer on the wire.
void ReadBesideItsBareRequest(benchmark::State& state, bool bStackBuffer) {
    Cards();
    OpenRoad road;
    uint32_t nValue = 0;
    size_t nSize = sizeof nValue;
    if (road.lib.GCReadPort(road.hIface, 0x4000, &nValue, &nSize) != 0) {
        state.SkipWithError("read failed");
        return;
    }
    const std::vector<uint8_t> request = BytesOfHex(Cards().simulator.Command("last-pair"));
    const int fd = ConnectToSimulator();
    LC_WIRE_RESPONSE header = {};
    if (request.size() < sizeof(LC_WIRE_REQUEST) || send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0 ||
        recv(fd, &header, sizeof header, MSG_WAITALL) != sizeof header || header.nStatus != 0) {
        state.SkipWithError("the read's request was not answered bare");
        close(fd);
        return;
    }
    std::vector<uint8_t> answer(sizeof header + header.nOutSize);
    if (recv(fd, answer.data(), header.nOutSize, MSG_WAITALL) != static_cast<ssize_t>(header.nOutSize) ||
        !BothRanWithBytesBack(answer.data(), header.nOutSize)) {
        state.SkipWithError("the read's request sent bare did not read");
        close(fd);
        return;
    }
    ReadBeside(
        state, road, "bare_request",
        [&] {
            send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            return recv(fd, answer.data(), answer.size(), MSG_WAITALL) == static_cast<ssize_t>(answer.size());
        },
        bStackBuffer);
    close(fd);
}

void BM_Read4BytesBesideItsBareRequest(benchmark::State& state) { ReadBesideItsBareRequest(state, false); }
BENCHMARK(BM_Read4BytesBesideItsBareRequest)->MinTime(2.0)->UseRealTime()->Repetitions(3);

void BM_Read4BytesOnTheStackBesideItsBareRequest(benchmark::State& state) { ReadBesideItsBareRequest(state, true); }
BENCHMARK(BM_Read4BytesOnTheStackBesideItsBareRequest)->MinTime(2.0)->UseRealTime()->Repetitions(3);

// Beside the least request the service answers, a close of nothing: the service's own work for a
// read counts on the read's side.
void BM_Read4BytesBesideRoundTrip(benchmark::State& state) {
    Cards();
    OpenRoad road;
    const int fd = ConnectToSimulator();
    const LC_WIRE_REQUEST request = {LC_WIRE_CLOSE, 0, 0, 0, 0, 0, 0};
    ReadBeside(state, road, "round_trip", [&] {
        send(fd, &request, sizeof request, MSG_NOSIGNAL);
        LC_WIRE_RESPONSE response = {};
        return recv(fd, &response, sizeof response, MSG_WAITALL) == sizeof response;
    });
    close(fd);
}
BENCHMARK(BM_Read4BytesBesideRoundTrip)->MinTime(2.0)->UseRealTime()->Repetitions(3);

// The description comes from the disk cache after the first open, as on a consumer's later starts.
void BM_InitLibToFirstInterfaceOpened(benchmark::State& state) {
    Cards();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<OpenRoad> road = std::make_unique<OpenRoad>();
        const auto end = std::chrono::steady_clock::now();
        if (road->hIface == nullptr) state.SkipWithError("open failed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_InitLibToFirstInterfaceOpened)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The client and the simulator share one core, for every measure alike. A round trip between two
// cores waits for the other core to wake, which on a virtual machine swings with the host by a
// third of the anchor from run to run; on one core a round trip costs what the code on both sides
// and the kernel cost, which is what a read adds to the bare request and answer.
void StartSimulatorOnTheClientsCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        int core = 0;
        while (core < CPU_SETSIZE - 1 && !CPU_ISSET(core, &allowed)) ++core;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    // The simulator and its serving threads inherit the core.
    Cards();
}

}  // namespace

// Taking turns is the default; the flag given on the command line still decides.
int main(int argc, char** argv) {
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    int nArgs = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&nArgs, args.data());
    if (benchmark::ReportUnrecognizedArguments(nArgs, args.data())) return 1;
    StartSimulatorOnTheClientsCore();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
