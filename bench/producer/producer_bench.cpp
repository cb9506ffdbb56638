// The producer's hot paths, each beside an anchor measured in the same run: a handle look-up with
// eight threads (anchor: a shared lock taken and left by eight threads), a 50-operator formula
// (anchor: reading the same 51 numbers with strtoll), and a log line's cost to its caller while
// the writer sends to a local receiver (anchor: formatting the same line with snprintf).
#include "HandleFactory/HandleFactory.h"
#include "Logger/NivraLog.h"
#include "Logger/ProducerLogSetup.h"
#include "MathParser/Int64MathParser.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class BenchModule : public CHandleObject, public IGenTLBase {};

// A registry as a consumer sees it: one System and four open Interfaces.
struct BenchRegistry {
    CHandleFactory factory;
    std::vector<BenchModule*> modules;
    BenchRegistry() {
        for (int i = 0; i < 5; ++i) {
            BenchModule* module = nullptr;
            factory.CreateHandle(&module);
            modules.push_back(module);
        }
    }
};

BenchRegistry& Registry() {
    static BenchRegistry registry;
    return registry;
}

void HandleLookup(benchmark::State& state) {
    BenchRegistry& registry = Registry();
    const void* handle = registry.modules[2 + state.thread_index() % 3];
    for (auto _ : state) {
        int32_t status = 0;
        IGenTLPort* port = registry.factory.GetHandleObjAndLock<IGenTLPort>(handle, &status);
        benchmark::DoNotOptimize(port);
        registry.factory.ReleaseHandle(handle);
    }
}
BENCHMARK(HandleLookup)->Threads(8)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

std::shared_mutex g_anchorLock;

void AnchorSharedLock(benchmark::State& state) {
    for (auto _ : state) {
        g_anchorLock.lock_shared();
        g_anchorLock.unlock_shared();
    }
}
BENCHMARK(AnchorSharedLock)->Threads(8)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

// 50 operators over numbers, names, groups and a conditional, as a description's formulas are.
std::string FiftyOperatorFormula() {
    std::string formula = "(RAW & 0xFF)";
    const char* ops[] = {" + ", " * ", " - ", " << ", " | ", " / ", " >> ", " ^ "};
    for (int i = 0; formula.size() < 4000; ++i) {
        formula += std::string(ops[i % 8]) + std::to_string(i % 7 + 1);
        if (i == 45) break;
    }
    return "(" + formula + ") > 3 ? STEP : 0";
}

void Formula50(benchmark::State& state) {
    const std::string formula = FiftyOperatorFormula();
    for (auto _ : state) {
        // A fresh table and parser per evaluation, as a formula node makes them.
        CStrMap names(sizeof(int64_t));
        const int64_t raw = 0x1234, step = 4;
        names.AddString("RAW", 3, &raw);
        names.AddString("STEP", 4, &step);
        CInt64MathParser parser(&names);
        int64_t value = 0;
        benchmark::DoNotOptimize(parser.Parse(formula.c_str(), &value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(Formula50);

void AnchorFormulaNumbers(benchmark::State& state) {
    std::string numbers;
    for (int i = 0; i < 51; ++i) numbers += std::to_string(i % 7 + 1) + " ";
    for (auto _ : state) {
        const char* cursor = numbers.c_str();
        char* end = nullptr;
        int64_t sum = 0;
        for (int i = 0; i < 51; ++i, cursor = end) sum += strtoll(cursor, &end, 10);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(AnchorFormulaNumbers);

double Percentile(std::vector<double> samples, double fraction) {
    const size_t index = std::min(samples.size() - 1, static_cast<size_t>(fraction * samples.size()));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
    return samples[index];
}

// Calls are paced 20 µs apart, so the writer keeps the queue short and no line is dropped.
template <class Call>
void MeasureCalls(benchmark::State& state, Call call) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> samples;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        call();
        const Clock::time_point end = Clock::now();
        samples.push_back(std::chrono::duration<double, std::nano>(end - start).count());
        while (Clock::now() - start < std::chrono::microseconds(20)) {
        }
    }
    state.counters["median_ns"] = Percentile(samples, 0.5);
    state.counters["p99_ns"] = Percentile(samples, 0.99);
}

// A receiver on the log port that drains what arrives.
struct LocalReceiver {
    int socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    std::atomic<bool> running{true};
    std::atomic<long> received{0};
    std::thread drain;
    LocalReceiver() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(12345);
        if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            perror("the log port 12345 is taken");
            std::exit(1);
        }
        const int buffer = 8 << 20;
        setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
        timeval limit{0, 100000};
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        drain = std::thread([this] {
            char buffer[2048];
            while (running.load()) {
                if (recv(socket_, buffer, sizeof(buffer), 0) > 0) ++received;
            }
        });
    }
    ~LocalReceiver() {
        running = false;
        drain.join();
        close(socket_);
    }
};

void LogLineToReceiver(benchmark::State& state) {
    LocalReceiver receiver;
    SetUpProducerLogger();
    long lines = 0;
    MeasureCalls(state, [&] {
        NIVRA_LOG(NIVRA_LOG_WARNING, "GenTL::GCReadPort", "",
                  "ReadPort, Addr[0x%llx], Size[%#x], Cost[%lldms], nRet[%d], value[%#x]", 0x50100ULL, 4u, 120LL, -1011,
                  0xABCDu);
        ++lines;
    });
    NIVRA_LOG_DestroyLogger();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["datagrams"] = static_cast<double>(receiver.received.load());
}
BENCHMARK(LogLineToReceiver)->Iterations(20000);

void AnchorFormatLine(benchmark::State& state) {
    char line[1024];
    MeasureCalls(state, [&] {
        snprintf(line, sizeof(line),
                 "%-7s %d-%02d-%02d %02d:%02d:%02d:%03d  DevID:%s  Source-Line:%s(%s-L%04d)  ProcessName:%s(%d)     "
                 "Description:[%s]"
                 "ReadPort, Addr[0x%llx], Size[%#x], Cost[%lldms], nRet[%d], value[%#x]\r\n",
                 "Warning", 2026, 12, 12, 23, 10, 0, 0, "", "NivraLCProducer.dll", "producer_bench.cpp", 200,
                 "bench_producer", 1, "GCReadPort", 0x50100ULL, 4u, 120LL, -1011, 0xABCDu);
        benchmark::DoNotOptimize(line);
    });
}
BENCHMARK(AnchorFormatLine)->Iterations(20000);

}  // namespace

BENCHMARK_MAIN();
