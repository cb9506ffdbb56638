// Soak of the production runtime, run by hand (never by CI): RididodRun starts the locked runtime
// on Xvfb as in production; the runtime polls its devices every 200 ms and samples the project's
// 16 trend tags at 100 ms while alarm coils toggle every second. Every minute it prints the
// runtime's resident memory and CPU, the alarm rows against the toggles so far, the trend
// samples against the expected count, the communication warnings and the load average;
// throughout it reads the new rows of the alarm and trend databases, so that rows the retention
// rule evicts later are still counted. At the end it closes the runtime as a user would and
// compares every coil toggle with the alarm rows.
//
// Two scales:
//   default: 64 pymodbus servers of 100 tags, 50 alarm rules on 50 coils this program writes.
//   --caps:  the project's caps: 1,024 devices with 100,000 tags, 10,000 alarm rules of which
//            500 watch coils, all served by one libmodbus process on 1,024 ports that toggles
//            the coils itself and logs each flip.
//
//   build/bench/soak/bench_runtime_soak [--caps [--toggle-ms 1000]] [--minutes 30] [--report FILE]
//
// At the caps the peer also counts the requests it answers, so each minute says how many
// transactions a second the runtime made and how long one pass over a device's tags took.
//
// Run it at normal priority: the runtime it starts inherits the priority and is measured as it.
#include <modbus.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "modbus/peer_process.h"
#include "model/project/project_model_test_support.h"
#include "platform/ini_store.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTrendIntervalMs = 100;
// A project's trend block holds at most this many tags.
constexpr int kTrendTags = 16;
constexpr int kDevicePollMs = 200;
// The launcher waits this long for a closing runtime before it gives up on a project switch.
constexpr auto kExitGrace = 10s;

struct Scale {
    int devices;
    int tags;
    int alarm_rules;
    int coils;  // alarm rules 1..coils watch one coil each, on devices 1..coils
    bool peer_toggles;
};

constexpr Scale kPymodbusScale{64, 6400, 50, 50, false};
constexpr Scale kCapsScale{1024, 100000, 10000, 500, true};

// The tags are spread evenly; the first devices take one more where they do not divide.
int TagsOf(const Scale& scale, int device) {
    return scale.tags / scale.devices + (device < scale.tags % scale.devices ? 1 : 0);
}

// The wire address of device `device`'s alarm coil: each pymodbus server has its own coil 2;
// the one libmodbus process shares one table, so device d reads coil d + 1.
int CoilOf(const Scale& scale, int device) { return scale.peer_toggles ? device + 1 : 2; }

struct Options {
    int minutes = 30;
    bool caps = false;
    int toggle_ms = 1000;  // the peer's flip period of each coil at the caps
    std::string report;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--caps") options.caps = true;
        if (name == "--minutes" && i + 1 < argc) options.minutes = std::max(1, std::atoi(argv[++i]));
        if (name == "--report" && i + 1 < argc) options.report = argv[++i];
        if (name == "--toggle-ms" && i + 1 < argc) options.toggle_ms = std::max(100, std::atoi(argv[++i]));
    }
    return options;
}

std::vector<std::string> CommandLineOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) arguments.push_back(argument);
    return arguments;
}

long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty()) return 0;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stol(field);
    }
    return ticks;
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

double LoadAverage() {
    std::ifstream load("/proc/loadavg");
    double one_minute = 0.0;
    load >> one_minute;
    return one_minute;
}

void SaveProject(const fs::path& file, const Scale& scale, const std::vector<int>& ports) {
    TestProjectModel model;
    model.CreateFromTemplate(0);
    std::vector<int> register_tags;
    for (int d = 0; d < scale.devices; ++d) {
        HmiDevice device;
        device.id = model.next_device_id++;
        device.name = "浸泡PLC" + std::to_string(d + 1);
        device.transport = 0;
        device.host = "127.0.0.1";
        device.tcp_port = ports[static_cast<std::size_t>(d)];
        device.timeout_ms = 1000;
        device.poll_ms = kDevicePollMs;
        model.devices.push_back(device);
        for (int t = 0; t < TagsOf(scale, d); ++t) {
            HmiTag tag;
            tag.id = model.next_tag_id++;
            tag.source = 3;
            tag.device_id = device.id;
            const bool coil = t == 0 && d < scale.coils;
            tag.name = (coil ? "报警线圈" : "寄存器") + std::to_string(d + 1) + "_" + std::to_string(t + 1);
            tag.address = coil ? "0X" + std::to_string(CoilOf(scale, d)) : "4X" + std::to_string(t + 10);
            tag.value_type = coil ? 0 : 1;
            tag.writable = false;
            model.tags.push_back(tag);
            if (coil) {
                HmiAlarmRule rule;
                rule.id = d + 1;
                rule.tag_id = tag.id;
                rule.content = "浸泡报警" + std::to_string(d + 1);
                model.alarms.push_back(rule);
                continue;
            }
            register_tags.push_back(tag.id);
            if (static_cast<int>(model.trend.tags.size()) < kTrendTags && t == 1) model.trend.tags.push_back(tag.id);
        }
    }
    // The other rules watch bit 15 of registers that hold 1000 + address: evaluated every frame,
    // never raised.
    for (int id = scale.coils + 1; id <= scale.alarm_rules; ++id) {
        HmiAlarmRule rule;
        rule.id = id;
        rule.tag_id = register_tags[static_cast<std::size_t>(id) % register_tags.size()];
        rule.bit_index = 15;
        rule.content = "静默报警" + std::to_string(id);
        model.alarms.push_back(rule);
    }
    model.next_alarm_id = scale.alarm_rules + 1;
    model.trend.enabled = true;
    model.trend.interval_ms = kTrendIntervalMs;
    std::string error;
    if (!SaveSessionProject(model, file, error)) throw std::runtime_error("project not saved: " + error);
}

// Reads the rows a database gained since the last call; the runtime keeps writing meanwhile.
class NewRows {
public:
    explicit NewRows(fs::path database) : database_(std::move(database)) {}

    template <typename Row>
    void Read(const char* select, Row row) {
        if (!fs::exists(database_)) return;
        sqlite3* connection = nullptr;
        if (sqlite3_open_v2(database_.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(connection, 2000);
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(connection, select, -1, &statement, nullptr) == SQLITE_OK) {
                sqlite3_bind_int64(statement, 1, last_id_);
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    last_id_ = sqlite3_column_int64(statement, 0);
                    row(statement);
                }
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(connection);
    }

private:
    fs::path database_;
    sqlite3_int64 last_id_ = 0;
};

using KindsByRule = std::map<int, std::vector<int>>;  // occurrence (0) and recovery (1) in order

std::size_t CountKinds(const KindsByRule& kinds) {
    std::size_t total = 0;
    for (const auto& [rule, list] : kinds) total += list.size();
    return total;
}

struct AlarmTally {
    KindsByRule kinds_by_rule;
    std::map<int, int> other_rows;  // acknowledgement, data lost, data back
};

struct TrendTally {
    long long samples = 0;
    long long first_ms = -1;
    long long last_ms = -1;
    long long batches_late = 0;  // a sampling instant more than 1.5 intervals after the one before
    long long previous_ms = -1;

    long long Expected() const { return first_ms < 0 ? 0 : ((last_ms - first_ms) / kTrendIntervalMs + 1) * kTrendTags; }
};

// Where the alarm coils toggle: the benchmark itself writes them, or the peer flips them on its
// own schedule and logs every flip.
class CoilToggles {
public:
    virtual ~CoilToggles() = default;
    virtual bool ok() const = 0;
    virtual void Start() = 0;
    // Called once a second; false when a toggle came late or failed.
    virtual bool Tick(int second) = 0;
    virtual void Stop() = 0;
    // The kinds each rule should have recorded, in order.
    virtual KindsByRule Toggles() = 0;
};

class BenchCoils : public CoilToggles {
public:
    BenchCoils(const std::vector<int>& ports, int coils) {
        for (int d = 0; d < coils; ++d) {
            modbus_t* context = modbus_new_tcp("127.0.0.1", ports[static_cast<std::size_t>(d)]);
            if (context != nullptr) modbus_set_response_timeout(context, 5, 0);
            if (context != nullptr && modbus_connect(context) != 0) {
                modbus_free(context);
                context = nullptr;
            }
            contexts_.push_back(context);
        }
    }
    ~BenchCoils() override {
        for (modbus_t* context : contexts_) {
            if (context == nullptr) continue;
            modbus_close(context);
            modbus_free(context);
        }
    }
    BenchCoils(const BenchCoils&) = delete;
    BenchCoils& operator=(const BenchCoils&) = delete;

    bool ok() const override { return true; }
    void Start() override {}
    void Stop() override {}
    KindsByRule Toggles() override { return toggles_; }

    // Sets every coil, all requests sent before the first answer is awaited, so that one slow
    // server delays the others by nothing.
    bool Tick(int second) override {
        const bool on = second % 2 == 1;
        const auto started = Clock::now();
        const std::uint8_t request[] = {1, 0x05, 0, 2, static_cast<std::uint8_t>(on ? 0xFF : 0x00), 0};
        std::vector<bool> sent(contexts_.size(), false);
        for (std::size_t d = 0; d < contexts_.size(); ++d) {
            sent[d] = contexts_[d] != nullptr && modbus_send_raw_request(contexts_[d], request, sizeof request) > 0;
        }
        std::size_t changed = 0;
        std::uint8_t reply[MODBUS_TCP_MAX_ADU_LENGTH];
        for (std::size_t d = 0; d < contexts_.size(); ++d) {
            if (sent[d] && modbus_receive_confirmation(contexts_[d], reply) > 0) {
                toggles_[static_cast<int>(d) + 1].push_back(on ? 0 : 1);
                ++changed;
            }
        }
        const auto took = Clock::now() - started;
        if (took <= 500ms && changed == contexts_.size()) return true;
        std::cerr << "second " << second << ": " << changed << " coils set in "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
        return false;
    }

private:
    std::vector<modbus_t*> contexts_;
    KindsByRule toggles_;
};

// The libmodbus peer serving every device from one process; it flips one tenth of the coils
// every tenth of the toggle period and writes "<group> <value> <ms>" per flip to its log.
class PeerCoils : public CoilToggles {
public:
    PeerCoils(int devices, int coils, int toggle_ms, const fs::path& log)
        : coils_(coils),
          log_(log),
          peer_({BENCH_MODBUS_SERVER, "--ports", std::to_string(devices), "--threads", "4", "--toggle-coils",
                 std::to_string(coils), "--toggle-ms", std::to_string(toggle_ms), "--toggle-log", log.string()}) {
        std::istringstream ready(peer_.readLine(20000));
        std::string word;
        ready >> word;
        int port = 0;
        while (word == "READY" && ready >> port) ports_.push_back(port);
        if (ports_.size() != static_cast<std::size_t>(devices)) ports_.clear();
    }

    const std::vector<int>& ports() const { return ports_; }
    bool ok() const override { return !ports_.empty(); }
    void Start() override { ::kill(peer_.pid(), SIGUSR1); }
    void Stop() override { ::kill(peer_.pid(), SIGUSR2); }
    bool Tick(int) override { return true; }

    KindsByRule Toggles() override {
        KindsByRule toggles;
        std::ifstream in(log_);
        int group = 0;
        int value = 0;
        long long ms = 0;
        bool first = true;
        while (in >> group >> value >> ms >> answered_) {
            if (std::exchange(first, false)) first_answered_ = answered_;
            for (int coil = 1; coil <= coils_; ++coil) {
                if (coil % 10 == group) toggles[coil].push_back(value != 0 ? 0 : 1);
            }
        }
        return toggles;
    }

    // Requests answered up to the first and the last flip read by Toggles.
    unsigned long long first_answered() const { return first_answered_; }
    unsigned long long answered() const { return answered_; }

private:
    int coils_;
    fs::path log_;
    PeerProcess peer_;
    std::vector<int> ports_;
    unsigned long long first_answered_ = 0;
    unsigned long long answered_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const Scale scale = options.caps ? kCapsScale : kPymodbusScale;
    std::ofstream report_file;
    if (!options.report.empty()) report_file.open(options.report);
    const auto say = [&](const std::string& line) {
        std::cout << line << std::endl;
        if (report_file) report_file << line << std::endl;
    };

    WorkbenchSandbox sandbox;
    std::vector<std::unique_ptr<PymodbusPeer>> servers;
    std::vector<int> ports;
    std::unique_ptr<PeerCoils> peer;
    if (scale.peer_toggles) {
        peer = std::make_unique<PeerCoils>(scale.devices, scale.coils, options.toggle_ms,
                                           sandbox.root() / "coil_toggles.log");
        if (!peer->ok()) {
            say("the libmodbus peer did not start");
            return 1;
        }
        ports = peer->ports();
    } else {
        for (int d = 0; d < scale.devices; ++d) {
            servers.push_back(
                std::make_unique<PymodbusPeer>(std::vector<std::string>{"--transport", "tcp", "--framer", "socket"}));
            if (!servers.back()->ready) {
                say("pymodbus server " + std::to_string(d + 1) + " did not start");
                return 1;
            }
            ports.push_back(servers.back()->port);
        }
    }
    VirtualDisplay display(1280, 800);
    if (!display.ok()) {
        say("Xvfb did not start");
        return 1;
    }
    sandbox.set_display(display.name());
    fs::copy_file(fs::path(RIDIDOD_BINARY_DIR) / "bin" / "RididodRun", sandbox.app() / "RididodRun");
    const fs::path project = sandbox.work() / "soak.hmi";
    SaveProject(project, scale, ports);
    fs::create_directories(sandbox.config());
    hmi::platform::WriteIniInteger(sandbox.config() / "hmi_runtime.ini", "Runtime", "PortConfigured", 1);

    // The runtime starts with the descriptor limit of a Debian login session.
    rlimit descriptors{};
    getrlimit(RLIMIT_NOFILE, &descriptors);
    descriptors.rlim_cur = std::min<rlim_t>(descriptors.rlim_max, 1024);
    setrlimit(RLIMIT_NOFILE, &descriptors);

    const auto launch_started = Clock::now();
    const pid_t launcher =
        sandbox.StartProgram(sandbox.app() / "RididodRun", {"--project", project.string(), "--auto-start"});
    const std::optional<int> launched = WaitForExit(launcher, 300s);
    if (launched != 0) {
        say("RididodRun did not start the runtime: " + sandbox.output());
        return 1;
    }
    pid_t runtime = 0;
    if (!WaitUntil([&] { return (runtime = ProcessOf(sandbox.program())) != 0; }, 20s)) {
        say("no runtime process");
        return 1;
    }
    fs::path snapshot_project;
    const std::vector<std::string> command_line = CommandLineOf(runtime);
    for (std::size_t i = 0; i + 1 < command_line.size(); ++i) {
        if (command_line[i] == "--project") snapshot_project = command_line[i + 1];
    }
    const fs::path folder = snapshot_project.parent_path();
    const std::string file_name = snapshot_project.filename().string() + ".sqlite";
    NewRows alarm_rows(folder / "alarm_history" / file_name);
    NewRows trend_rows(folder / "trend_history" / file_name);
    AlarmTally alarms;
    TrendTally trends;
    const auto read_rows = [&] {
        alarm_rows.Read("SELECT id,rule,event FROM events WHERE id>? ORDER BY id", [&](sqlite3_stmt* row) {
            const int rule = sqlite3_column_int(row, 1);
            const int kind = sqlite3_column_int(row, 2);
            if (kind <= 1) {
                alarms.kinds_by_rule[rule].push_back(kind);
            } else {
                alarms.other_rows[kind] += 1;
            }
        });
        trend_rows.Read("SELECT id,time FROM samples WHERE id>? ORDER BY id", [&](sqlite3_stmt* row) {
            const long long time = sqlite3_column_int64(row, 1);
            trends.samples += 1;
            if (trends.first_ms < 0) trends.first_ms = time;
            if (time != trends.previous_ms) {
                if (trends.previous_ms >= 0 && time - trends.previous_ms > kTrendIntervalMs * 3 / 2)
                    trends.batches_late += 1;
                trends.previous_ms = time;
            }
            trends.last_ms = time;
        });
    };

    say("runtime " + std::to_string(runtime) + " on " + snapshot_project.string());
    if (!WaitUntil(
            [&] {
                read_rows();
                return trends.samples > 0;
            },
            300s)) {
        say("no trend sample within 300 s; log:\n" + sandbox.LogText());
        return 1;
    }
    say("first trend sample " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - launch_started).count()) +
        " s after RididodRun started");
    std::this_thread::sleep_for(5s);

    std::unique_ptr<BenchCoils> bench_coils;
    CoilToggles* coils = peer.get();
    if (!coils) {
        bench_coils = std::make_unique<BenchCoils>(ports, scale.coils);
        coils = bench_coils.get();
    }
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    const auto started = Clock::now();
    long cpu_before = CpuTicks(runtime);
    auto minute_started = started;
    std::vector<long> resident_by_minute;
    say("minute  resident_MiB  cpu_%_core  toggles  alarm_rows  trend_samples  trend_expected  late_instants  "
        "comm_warnings  "
        "trans/s  pass_s  load_1min");
    unsigned long long answered_before = 0;
    int late_toggles = 0;
    coils->Start();
    for (int second = 1; second <= options.minutes * 60; ++second) {
        if (!coils->Tick(second)) ++late_toggles;
        std::this_thread::sleep_until(started + std::chrono::seconds(second));
        if (second % 10 == 0) read_rows();
        if (second % 60 == 0) {
            const long cpu = CpuTicks(runtime);
            const double seconds = std::chrono::duration<double>(Clock::now() - minute_started).count();
            const double percent =
                100.0 * static_cast<double>(cpu - cpu_before) / static_cast<double>(ticks_per_second) / seconds;
            cpu_before = cpu;
            minute_started = Clock::now();
            const long resident = ResidentKiB(runtime);
            resident_by_minute.push_back(resident);
            const std::size_t warnings = Occurrences(sandbox.LogText(), "[WARN] [HMI-Modbus]");
            const std::size_t toggled = CountKinds(coils->Toggles());
            // Transactions a second and the seconds one pass over a device's tags took, from
            // the requests the peer answered this minute (the pymodbus servers count none).
            double transactions = 0.0;
            if (peer) {
                if (answered_before == 0) answered_before = peer->first_answered();
                transactions = static_cast<double>(peer->answered() - answered_before) / seconds;
                answered_before = peer->answered();
            }
            const double pass_seconds = transactions > 0.0 ? scale.tags / transactions : 0.0;
            char line[240];
            std::snprintf(line, sizeof line,
                          "%6d  %12.1f  %10.1f  %7zu  %10zu  %13lld  %14lld  %13lld  %13zu  %8.0f  %6.2f  %9.2f",
                          second / 60, resident / 1024.0, percent, toggled, CountKinds(alarms.kinds_by_rule),
                          trends.samples, trends.Expected(), trends.batches_late, warnings, transactions, pass_seconds,
                          LoadAverage());
            say(line);
        }
        if (ProcessOf(sandbox.program()) != runtime) {
            say("the runtime ended during the soak; log:\n" + sandbox.LogText());
            return 1;
        }
    }
    coils->Stop();
    const auto sampling_ended = Clock::now();
    // The last toggle is polled and recorded, then the runtime is closed as a user would.
    std::this_thread::sleep_for(3s);
    const auto close_sent = Clock::now();
    const long long close_sent_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    ::kill(runtime, SIGTERM);
    if (!WaitUntil([&] { return ProcessOf(sandbox.program()) == 0; }, 60s)) {
        say("the runtime did not end within 60 s of SIGTERM");
        ::kill(runtime, SIGKILL);
    }
    const double exit_seconds = std::chrono::duration<double>(Clock::now() - close_sent).count();
    read_rows();

    // A row is recorded twice, or stands for no toggle, when two neighbours of one rule have the
    // same kind or a rule has more rows than toggles. A pulse shorter than the rule's poll cycle
    // is never seen and costs its two transitions together.
    const KindsByRule toggles = coils->Toggles();
    int rules_exact = 0;
    int rules_alternating = 0;
    long long toggled = 0;
    long long recorded = 0;
    long long repeated = 0;
    long long unmatched = 0;
    for (const auto& [rule, expected] : toggles) {
        const std::vector<int>& got = alarms.kinds_by_rule[rule];
        toggled += static_cast<long long>(expected.size());
        recorded += static_cast<long long>(got.size());
        if (got == expected) ++rules_exact;
        long long repeats = 0;
        for (std::size_t i = 1; i < got.size(); ++i) repeats += got[i] == got[i - 1];
        repeated += repeats;
        if (repeats == 0 && (got.empty() || got.front() == 0)) ++rules_alternating;
        if (got.size() > expected.size()) unmatched += static_cast<long long>(got.size() - expected.size());
    }
    long long rows_of_silent_rules = 0;
    for (const auto& [rule, kinds] : alarms.kinds_by_rule) {
        if (toggles.count(rule) == 0) rows_of_silent_rules += static_cast<long long>(kinds.size());
    }
    say("");
    say("alarm coil toggles: " + std::to_string(toggled) + "; occurrence/recovery rows: " + std::to_string(recorded) +
        "; rules whose rows equal their toggles exactly, in order: " + std::to_string(rules_exact) + " of " +
        std::to_string(toggles.size()));
    say("rules whose rows alternate occurrence/recovery from an occurrence: " + std::to_string(rules_alternating) +
        " of " + std::to_string(toggles.size()) + "; rows repeating their neighbour's kind: " +
        std::to_string(repeated) + "; rows beyond a rule's toggles: " + std::to_string(unmatched) +
        "; transitions never seen: " + std::to_string(toggled - recorded) +
        "; rows of rules that never fire: " + std::to_string(rows_of_silent_rules));
    for (const auto& [kind, count] : alarms.other_rows) {
        say("other alarm rows of kind " + std::to_string(kind) + ": " + std::to_string(count));
    }
    const long long span_ms = trends.last_ms - trends.first_ms;
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.3f",
                  static_cast<double>(trends.samples) / static_cast<double>(std::max(1LL, trends.Expected())));
    say("trend samples stored: " + std::to_string(trends.samples) + "; nominal over " + std::to_string(span_ms / 1000) +
        " s of sampling at " + std::to_string(kTrendIntervalMs) + " ms x " + std::to_string(kTrendTags) +
        " tags: " + std::to_string(trends.Expected()) + " (ratio " + ratio +
        "); sampling instants later than 1.5 intervals: " + std::to_string(trends.batches_late));
    say("last trend sample " + std::to_string(close_sent_ms - trends.last_ms) + " ms before the close was asked");
    if (resident_by_minute.size() > 5) {
        const double at_five = static_cast<double>(resident_by_minute[4]);
        const double at_end = static_cast<double>(resident_by_minute.back());
        char line[160];
        std::snprintf(line, sizeof line, "resident memory growth after minute 5: %.1f %% (goal: under 5 %%)",
                      100.0 * (at_end - at_five) / at_five);
        say(line);
    }
    char exit_line[160];
    std::snprintf(exit_line, sizeof exit_line, "runtime ended %.1f s after SIGTERM (grace %lld s)", exit_seconds,
                  static_cast<long long>(kExitGrace.count()));
    say(exit_line);
    const std::string log = sandbox.LogText();
    say("communication warnings in the log: " + std::to_string(Occurrences(log, "[WARN] [HMI-Modbus]")) +
        "; errors: " + std::to_string(Occurrences(log, "[ERROR]")) +
        "; \"standalone normal exit\": " + std::to_string(Occurrences(log, "standalone normal exit")));
    // What the stores said at the end: rows they could not save, with the last reason.
    std::istringstream log_lines(log);
    for (std::string line; std::getline(log_lines, line);) {
        if (line.find("[ERROR]") != std::string::npos || line.find("[HMI-History]") != std::string::npos) say(line);
    }
    say("seconds whose coil writes took over 500 ms or failed: " + std::to_string(late_toggles));
    say("soak seconds: " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(sampling_ended - started).count()));
    return 0;
}
