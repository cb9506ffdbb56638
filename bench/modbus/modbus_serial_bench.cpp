// Modbus over serial lines: ten-register reads per second over socat pseudo-terminal pairs
// against pymodbus RTU and ASCII servers, our client beside libmodbus's RTU client on the same
// RTU server, also in alternating turns; and the one-value reads per second that a communication lane makes when it
// polls the tags of one RTU device.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modbus/modbus_client.h"
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_factory.h"
#include "modbus/modbus_settings.h"
#include "support/alternating_turns.h"
#include "support/libmodbus_reads.h"

extern char** environ;

namespace {

std::string rtuLine;
std::string asciiLine;

// A program the benchmark starts and ends by its own process id; its standard output is
// read until a line arrives.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& arguments) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        output_ = pipeFds[0];
    }
    ~Peer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool started() const { return pid_ > 0; }
    std::string readLine(int timeoutMs) {
        std::string line;
        char c = 0;
        pollfd waiter{output_, POLLIN, 0};
        while (poll(&waiter, 1, timeoutMs) > 0 && read(output_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// A pseudo-terminal pair with a pymodbus server of the framer on its far end.
struct SerialServer {
    SerialServer(const std::string& folder, const std::string& framer)
        : peerEnd(folder + "/" + framer + "-peer"),
          libraryEnd(folder + "/" + framer + "-library"),
          socat({"/usr/bin/socat", "pty,raw,echo=0,link=" + peerEnd, "pty,raw,echo=0,link=" + libraryEnd}) {
        for (int i = 0; i < 250 && !(std::filesystem::exists(peerEnd) && std::filesystem::exists(libraryEnd)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server = std::make_unique<Peer>(std::vector<std::string>{"/usr/bin/python3", "-u", BENCH_PYMODBUS_SERVER,
                                                                 "--transport", "serial", "--framer", framer,
                                                                 "--device", peerEnd});
        ready = server->started() && server->readLine(15000) == "READY 0";
    }

    std::string peerEnd;
    std::string libraryEnd;
    Peer socat;
    std::unique_ptr<Peer> server;
    bool ready = false;
};

// A blocking client for unit 1 with the library's default serial time-outs.
std::unique_ptr<ModbusClient> makeClient(int type, const std::string& line) {
    const ModbusSerialSettings settings{
        line.c_str(), 115200, 8, ModbusParity::NoParity, ModbusStopBits::OneStop, ModbusFlowControl::NoFlowControl,
        1000,         50};
    return std::unique_ptr<ModbusClient>(ModbusMakeClient(1, type, &settings, true));
}

void readRegisters(benchmark::State& state, int type, const std::string& line) {
    std::unique_ptr<ModbusClient> client = makeClient(type, line);
    std::unique_ptr<ModbusClientPort> port(client->port());
    uint16_t values[kRegisterCount] = {};
    if (client->readHoldingRegisters(0, kRegisterCount, values) != StatusGood || !RegistersAreRight(values)) {
        state.SkipWithError(client->lastErrorText());
    } else {
        for (auto _ : state) {
            if (client->readHoldingRegisters(0, kRegisterCount, values) != StatusGood) {
                state.SkipWithError(client->lastErrorText());
                break;
            }
        }
        if (!RegistersAreRight(values)) state.SkipWithError("wrong register values");
    }
    state.counters["tps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RididodRtuReadHoldingRegisters(benchmark::State& state) { readRegisters(state, ModbusPortType::Rtu, rtuLine); }

void BM_RididodAsciiReadHoldingRegisters(benchmark::State& state) {
    readRegisters(state, ModbusPortType::Asc, asciiLine);
}

void BM_LibmodbusRtuReadHoldingRegisters(benchmark::State& state) {
    modbus_t* context = modbus_new_rtu(rtuLine.c_str(), 115200, 'N', 8, 1);
    ReadRegistersWithLibmodbus(state, context);
}

// A lane polls one tag per transaction: here 100 tags of one device, a quarter of each data
// kind, read one value at a time in turn.
void BM_RididodRtuTagsOfOneDevice(benchmark::State& state) {
    constexpr uint16_t Tags = 100;
    std::unique_ptr<ModbusClient> client = makeClient(ModbusPortType::Rtu, rtuLine);
    std::unique_ptr<ModbusClientPort> port(client->port());
    uint16_t tag = 0;
    for (auto _ : state) {
        const uint16_t address = tag / 4;
        uint16_t word = 0;
        uint8_t bit = 0;
        ModbusStatus status = StatusGood;
        switch (tag % 4) {
        case 0: status = client->readHoldingRegisters(address, 1, &word); break;
        case 1: status = client->readInputRegisters(address, 1, &word); break;
        case 2: status = client->readCoilsUnpacked(address, 1, &bit); break;
        default: status = client->readDiscreteInputsUnpacked(address, 1, &bit); break;
        }
        if (status != StatusGood) {
            state.SkipWithError(client->lastErrorText());
            break;
        }
        benchmark::DoNotOptimize(word + bit);
        tag = static_cast<uint16_t>((tag + 1) % Tags);
    }
    state.counters["tags_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Reads of each client per turn: a burst of load falls on both clients' turns.
constexpr int kReadsPerTurn = 20;

// Ours and libmodbus's in alternating turns on the same line; "libmodbus_to_rididod" is their
// reads per second's ratio, ours over libmodbus's.
void BM_RididodBesideLibmodbusRtuInterleaved(benchmark::State& state) {
    std::unique_ptr<ModbusClient> client = makeClient(ModbusPortType::Rtu, rtuLine);
    std::unique_ptr<ModbusClientPort> port(client->port());
    modbus_t* context = modbus_new_rtu(rtuLine.c_str(), 115200, 'N', 8, 1);
    modbus_set_slave(context, 1);
    uint16_t ours[kRegisterCount] = {};
    uint16_t theirs[kRegisterCount] = {};
    bool failed = false;
    if (client->readHoldingRegisters(0, kRegisterCount, ours) != StatusGood) {
        state.SkipWithError(client->lastErrorText());
    } else if (modbus_connect(context) != 0 || modbus_read_registers(context, 0, kRegisterCount, theirs) < 0) {
        state.SkipWithError(modbus_strerror(errno));
    } else {
        RunAlternatingTurns(
            state, {"libmodbus", "rididod"}, [] {},
            [&] {
                for (int i = 0; i < kReadsPerTurn; ++i)
                    failed |= modbus_read_registers(context, 0, kRegisterCount, theirs) != kRegisterCount;
            },
            [&] {
                for (int i = 0; i < kReadsPerTurn; ++i)
                    failed |= client->readHoldingRegisters(0, kRegisterCount, ours) != StatusGood;
            });
        if (failed || !RegistersAreRight(ours) || !RegistersAreRight(theirs)) state.SkipWithError("a read failed");
    }
    modbus_close(context);
    modbus_free(context);
}

// Ours and libmodbus's alternate, so that a busy machine weighs on both alike.
BENCHMARK(BM_RididodBesideLibmodbusRtuInterleaved)->MinTime(4.0)->UseRealTime();
BENCHMARK(BM_RididodRtuReadHoldingRegisters)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibmodbusRtuReadHoldingRegisters)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RididodRtuReadHoldingRegisters)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_LibmodbusRtuReadHoldingRegisters)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RididodAsciiReadHoldingRegisters)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RididodRtuTagsOfOneDevice)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    char folderName[] = "/tmp/rididod-bench-serial-XXXXXX";
    if (mkdtemp(folderName) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folderName;
    int result = 0;
    {
        SerialServer rtu(folder, "rtu");
        SerialServer ascii(folder, "ascii");
        if (!rtu.ready || !ascii.ready) {
            std::fprintf(stderr, "the pymodbus serial servers did not start (socat and python3-pymodbus needed)\n");
            result = 1;
        } else {
            rtuLine = rtu.libraryEnd;
            asciiLine = ascii.libraryEnd;
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
    }
    std::filesystem::remove_all(folder);
    return result;
}
