// The I/O engine's costs: lane read rate against a pymodbus server next to the library's own
// blocking calls, Configure on an unchanged configuration at the caps, the delay from
// QueueWrite to the request on the wire, and heap allocations per steady-state poll.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include <benchmark/benchmark.h>

#include "comm/device_session.h"
#include "comm/io_engine.h"
#include "comm/steady_time.h"
#include "modbus/modbus.h"
#include "modbus/peer_process.h"
#include "support/parked_session.h"

namespace {

// Bumped by the replacement operator new below for every thread in the process, so the difference
// of two loads counts the engine, the in-process responder and the benchmark itself together.
std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// Out of line, so that the compiler pairs each free with this malloc and not with new.
__attribute__((noinline)) void* operator new(std::size_t size) {
    // Relaxed order is enough because only the total matters and no other data is published
    // through the counter.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for zero bytes, while operator new must return a usable pointer, so
    // an empty request asks for one byte.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* block) noexcept { std::free(block); }
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

HmiDevice TcpDevice(int id, int port, int poll_ms) {
    HmiDevice device;
    device.id = id;
    device.host = "127.0.0.1";
    device.tcp_port = port;
    device.timeout_ms = 1000;
    device.poll_ms = poll_ms;
    return device;
}

HmiTag RegisterTag(int id, int device_id, int offset) {
    HmiTag tag;
    tag.id = id;
    tag.source = 3;
    tag.device_id = device_id;
    tag.address = "4X" + std::to_string(offset);
    tag.writable = true;
    return tag;
}

// Looks at the first lane only, which suits the callers because each configures a single device.
// The count is cumulative, so they subtract two readings; with no lanes it is 0.
std::uint64_t Transactions(const hmi::IoEngine& engine) {
    const auto statuses = engine.LaneStatuses();
    return statuses.empty() ? 0 : statuses[0].transactions;
}

// A Modbus TCP responder in this process that notes when each write request arrives; it answers
// reads with zeros and echoes writes, from fixed buffers.
class LoopbackResponder {
public:
    // The port is left at zero, so the kernel picks a free one and getsockname reads it back.
    // Listening starts before the thread does, so a client may connect as soon as the constructor
    // returns.
    LoopbackResponder() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // The shutdown wakes a Serve that is blocked in accept, which then fails and ends the thread.
    // A Serve still inside a connection returns only after the client closes it, so the benchmarks
    // declare the responder before the engine and stop the engine first.
    ~LoopbackResponder() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int port() const { return port_; }
    std::int64_t last_write_arrival() const { return last_write_arrival_.load(); }

private:
    // A TCP read may deliver only part of a message, so this loops until size bytes are in. End of
    // stream and errors both give false, which makes Serve drop the connection.
    static bool ReadExactly(int fd, unsigned char* buffer, std::size_t size) {
        for (std::size_t got = 0; got < size;) {
            const ssize_t n = read(fd, buffer + got, size - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Serves one connection at a time; another client waits in the listen backlog until the
    // current one closes.
    void Serve() {
        for (;;) {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            const int on = 1;
            // Sends each small reply at once instead of letting Nagle's algorithm hold it back.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            unsigned char request[260];
            unsigned char reply[260];
            while (ReadExactly(fd, request, 7)) {
                const std::size_t length = static_cast<std::size_t>(request[4] << 8 | request[5]);
                // The length field counts the unit id, already read as the seventh byte, so length
                // - 1 bytes remain. A one-register read has length 6: 5 more bytes, 12 in all. The
                // upper limit of 253 ends at byte 259, inside the 260-byte buffer.
                if (length < 2 || length > 253 || !ReadExactly(fd, request + 7, length - 1)) break;
                const unsigned char function = request[7];
                // Stamped before the reply is built, so the latency figure excludes the
                // responder's own work. Only function 6, the single-register write, moves the
                // stamp.
                if (function == 6) last_write_arrival_ = hmi::SteadyNowNs();
                std::size_t reply_size = 0;
                // Echoes the header and function code; the client matches the reply to its request
                // by the transaction id in the first two bytes.
                std::copy(request, request + 8, reply);
                if (function == 3 || function == 4) {
                    const std::size_t count = static_cast<std::size_t>(request[10] << 8 | request[11]);
                    reply[8] = static_cast<unsigned char>(count * 2);
                    std::fill(reply + 9, reply + 9 + count * 2, 0);
                    reply_size = 9 + count * 2;
                } else {
                    std::copy(request + 8, request + 12, reply + 8);
                    reply_size = 12;
                }
                reply[4] = 0;
                // The length field leaves out the first 6 header bytes: a one-register read reply
                // of 11 bytes carries 5, an echoed write of 12 carries 6.
                reply[5] = static_cast<unsigned char>(reply_size - 6);
                if (write(fd, reply, reply_size) != static_cast<ssize_t>(reply_size)) break;
            }
            close(fd);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    // Written by the responder thread and read by the benchmark thread, hence atomic; it uses the
    // same steady clock as the queueing time it is compared with.
    std::atomic<std::int64_t> last_write_arrival_{0};
    std::thread thread_;
};

// Tags read per second by one lane and by the library's blocking calls on the same server.
void BM_LaneReadRateAgainstDirectCalls(benchmark::State& state) {
    PymodbusPeer server({"--transport", "tcp", "--framer", "socket"});
    if (!server.ready) {
        state.SkipWithError("pymodbus server did not start");
        return;
    }
    const auto window = std::chrono::seconds(2);
    for (auto _ : state) {
        ModbusNetSettings settings{"127.0.0.1", static_cast<uint16_t>(server.port), 1000};
        ModbusClient* client = ModbusMakeClient(1, ModbusPortType::Tcp, &settings, true);
        std::uint64_t direct = 0;
        std::uint16_t value = 0;
        const auto direct_end = std::chrono::steady_clock::now() + window;
        while (std::chrono::steady_clock::now() < direct_end) {
            if (ModbusIsGood(client->readHoldingRegisters(static_cast<uint16_t>(direct % 2000), 1, &value))) ++direct;
        }
        // The port is reached through the client, so it has to be deleted first.
        delete client->port();
        delete client;

        hmi::IoEngine engine(hmi::CreateDeviceSession, {});
        std::vector<HmiTag> tags;
        for (int i = 0; i < 2000; ++i) tags.push_back(RegisterTag(i + 1, 1, i));
        // 2000 tags every 20 ms ask for 100 000 reads a second, so the poll interval holds back
        // only a lane faster than that.
        engine.Configure({TcpDevice(1, server.port, 20)}, tags);
        // Keeps connecting and the first reads out of the counted window.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::uint64_t before = Transactions(engine);
        std::this_thread::sleep_for(window);
        const std::uint64_t lane = Transactions(engine) - before;
        engine.Stop();

        const double seconds = std::chrono::duration<double>(window).count();
        state.counters["direct_tags_per_s"] = static_cast<double>(direct) / seconds;
        state.counters["lane_tags_per_s"] = static_cast<double>(lane) / seconds;
        state.counters["lane_to_direct"] = static_cast<double>(lane) / static_cast<double>(direct);
    }
}
BENCHMARK(BM_LaneReadRateAgainstDirectCalls)->Iterations(1)->Unit(benchmark::kMillisecond);

// Configure at the caps when nothing changed: it runs every frame.
// Argument 0: each device's tags together, as projects list them; 1: interleaved, the worst
// case for the memory walk. The first figure compares every record, the second is given the
// lists' unchanged revisions, as the runtime does.
void ConfigureUnchangedAtCaps(benchmark::State& state, bool with_revisions) {
    constexpr int kDevices = 1024;
    constexpr int kTags = 100000;
    std::vector<HmiDevice> devices;
    std::vector<HmiTag> tags;
    for (int d = 1; d <= kDevices; ++d) devices.push_back(TcpDevice(d, 502, 1000000000));
    for (int t = 0; t < kTags; ++t) {
        // Grouped: tags 0 to 97 go to device 1, and t = 98 gives 100352 / 100000 + 1 = 2.
        // Interleaved: t = 1023 goes to device 1024 and t = 1024 returns to device 1.
        const int device = state.range(0) == 0 ? t * kDevices / kTags + 1 : t % kDevices + 1;
        tags.push_back(RegisterTag(t + 1, device, t % 60000));
    }
    ParkedSession::Hold(true);
    hmi::IoEngine engine([](const HmiDevice&) { return std::make_unique<ParkedSession>(); }, {});
    engine.Configure(devices, tags);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (with_revisions) {
        // The earlier Configure passed no revisions, so this untimed call hands them over first
        // and each timed call repeats the same pair.
        engine.Configure(devices, tags, {1, 1});
        for (auto _ : state) engine.Configure(devices, tags, {1, 1});
    } else {
        for (auto _ : state) engine.Configure(devices, tags);
    }
    ParkedSession::Hold(false);
    engine.Stop();
}
void BM_ConfigureUnchangedAtCaps(benchmark::State& state) { ConfigureUnchangedAtCaps(state, false); }
void BM_ConfigureUnchangedRevisionsAtCaps(benchmark::State& state) { ConfigureUnchangedAtCaps(state, true); }
BENCHMARK(BM_ConfigureUnchangedAtCaps)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConfigureUnchangedRevisionsAtCaps)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// From QueueWrite to the request's arrival at the device while the lane idles.
void BM_WriteLatencyFromIdle(benchmark::State& state) {
    LoopbackResponder responder;
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    // A poll interval of a billion milliseconds, over eleven days, keeps periodic reads out of the
    // run.
    engine.Configure({TcpDevice(1, responder.port(), 1000000000)}, {RegisterTag(1, 1, 0)});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string error;
    double total_us = 0;
    double worst_us = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(7));  // the lane is back in its idle wait
        engine.Drain();
        // Taken before QueueWrite, so the cost of queueing is part of the latency.
        const std::int64_t queued = hmi::SteadyNowNs();
        engine.QueueWrite(1, static_cast<double>(n % 100), error);
        while (responder.last_write_arrival() < queued) std::this_thread::yield();
        const double us = static_cast<double>(responder.last_write_arrival() - queued) / 1000.0;
        total_us += us;
        worst_us = std::max(worst_us, us);
        ++n;
    }
    state.counters["mean_us"] = total_us / static_cast<double>(n);
    state.counters["max_us"] = worst_us;
    engine.Stop();
}
// The reported time per iteration includes the 7 ms sleep; the latency is in the counters.
BENCHMARK(BM_WriteLatencyFromIdle)->Iterations(200)->Unit(benchmark::kMillisecond);

// Heap allocations per poll of register tags, counted over a steady window in every thread.
void BM_AllocationsPerPoll(benchmark::State& state) {
    LoopbackResponder responder;
    hmi::IoEngine engine(hmi::CreateDeviceSession, {});
    std::vector<HmiTag> tags;
    for (int i = 0; i < 100; ++i) tags.push_back(RegisterTag(i + 1, 1, i));
    engine.Configure({TcpDevice(1, responder.port(), 20)}, tags);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto _ : state) {
        const std::uint64_t before_polls = Transactions(engine);
        // Loaded after the first Transactions call, and loaded again before the second, so
        // whatever LaneStatuses allocates stays out of the count.
        const std::uint64_t before = g_allocations.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::uint64_t allocations = g_allocations.load() - before;
        const std::uint64_t polls = Transactions(engine) - before_polls;
        state.counters["polls"] = static_cast<double>(polls);
        // A poll here is one transaction, not a pass over the 100 tags.
        state.counters["allocations_per_poll"] = static_cast<double>(allocations) / static_cast<double>(polls);
    }
    engine.Stop();
}
BENCHMARK(BM_AllocationsPerPoll)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
