// Transactions per second reading 10 holding registers over loopback TCP, our client beside
// libmodbus's client against the same libmodbus server; and heap allocations per steady-state
// poll of our client, counted by a replaced global operator new. The interleaved run takes
// turns of both clients so that a load that comes and goes weighs on both alike, and states
// their ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "modbus/modbus_client.h"
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_factory.h"
#include "modbus/modbus_settings.h"
#include "support/libmodbus_reads.h"

namespace {

std::atomic<long> allocations{0};

int serverPort = 0;

void BM_RididodReadHoldingRegisters(benchmark::State& state) {
    const ModbusNetSettings settings{"127.0.0.1", static_cast<uint16_t>(serverPort), 3000};
    const long beforeSetup = allocations.load();
    ModbusClient* client = ModbusMakeClient(1, ModbusPortType::Tcp, &settings, true);
    // Making the client does allocate: proof that the counter sees the library's allocations.
    state.counters["allocs_setup"] = static_cast<double>(allocations.load() - beforeSetup);
    uint16_t values[kRegisterCount] = {};
    if (client->readHoldingRegisters(0, kRegisterCount, values) != 0 || !RegistersAreRight(values)) {
        state.SkipWithError(client->lastErrorText());
    } else {
        const long before = allocations.load();
        for (auto _ : state) {
            if (client->readHoldingRegisters(0, kRegisterCount, values) != 0) {
                state.SkipWithError(client->lastErrorText());
                break;
            }
        }
        state.counters["allocs_per_poll"] =
            static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
        if (!RegistersAreRight(values)) state.SkipWithError("wrong register values");
    }
    state.counters["tps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    delete client->port();
    delete client;
}

void BM_LibmodbusReadHoldingRegisters(benchmark::State& state) {
    modbus_t* context = modbus_new_tcp("127.0.0.1", serverPort);
    ReadRegistersWithLibmodbus(state, context);
}

// Polls of each client per turn: long enough that reading the clock costs nothing, short
// enough that a burst of load falls on both clients' turns.
constexpr int kPollsPerTurn = 200;

void BM_RididodBesideLibmodbusInterleaved(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const ModbusNetSettings settings{"127.0.0.1", static_cast<uint16_t>(serverPort), 3000};
    ModbusClient* client = ModbusMakeClient(1, ModbusPortType::Tcp, &settings, true);
    modbus_t* context = modbus_new_tcp("127.0.0.1", serverPort);
    modbus_set_slave(context, 1);
    uint16_t ours[kRegisterCount] = {};
    uint16_t theirs[kRegisterCount] = {};
    Clock::duration oursTime{};
    Clock::duration theirsTime{};
    if (client->readHoldingRegisters(0, kRegisterCount, ours) != 0) {
        state.SkipWithError(client->lastErrorText());
    } else if (modbus_connect(context) != 0 || modbus_read_registers(context, 0, kRegisterCount, theirs) < 0) {
        state.SkipWithError(modbus_strerror(errno));
    } else {
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            int failed = 0;
            for (int i = 0; i < kPollsPerTurn; ++i) failed |= client->readHoldingRegisters(0, kRegisterCount, ours);
            const Clock::time_point between = Clock::now();
            for (int i = 0; i < kPollsPerTurn; ++i)
                failed |= modbus_read_registers(context, 0, kRegisterCount, theirs) != kRegisterCount;
            const Clock::time_point end = Clock::now();
            if (failed != 0) {
                state.SkipWithError("a poll failed");
                break;
            }
            oursTime += between - start;
            theirsTime += end - between;
        }
        if (!RegistersAreRight(ours) || !RegistersAreRight(theirs)) state.SkipWithError("wrong register values");
    }
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const double polls = static_cast<double>(state.iterations()) * kPollsPerTurn;
    if (oursTime.count() > 0 && theirsTime.count() > 0) {
        state.counters["tps"] = polls / seconds(oursTime);
        state.counters["tps_libmodbus"] = polls / seconds(theirsTime);
        state.counters["ratio"] = seconds(theirsTime) / seconds(oursTime);
    }
    modbus_close(context);
    modbus_free(context);
    delete client->port();
    delete client;
}

BENCHMARK(BM_RididodReadHoldingRegisters)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibmodbusReadHoldingRegisters)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RididodReadHoldingRegisters)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibmodbusReadHoldingRegisters)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RididodBesideLibmodbusInterleaved)->MinTime(4.0)->UseRealTime();

// Starts the server and reads its "READY <port>" line; returns its process id.
pid_t startServer() {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(BENCH_MODBUS_SERVER), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1;
    }
    std::string line;
    char c = 0;
    pollfd fd{pipeFds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&fd, 1, 5000) > 0 && read(pipeFds[0], &c, 1) == 1) line += c;
    close(pipeFds[0]);
    if (line.rfind("READY ", 0) == 0) serverPort = std::atoi(line.c_str() + 6);
    return pid;
}

}  // namespace

// Out of line, so that the compiler pairs each free with this malloc and not with new.
__attribute__((noinline)) void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }

__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
    const pid_t server = startServer();
    if (server <= 0 || serverPort == 0) {
        std::fprintf(stderr, "the libmodbus server did not start\n");
        if (server > 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return 0;
}
