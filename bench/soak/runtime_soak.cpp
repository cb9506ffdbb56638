// Soak of the production runtime, run by hand (never by CI): RididodRun starts the locked runtime
// on Xvfb against 64 pymodbus servers of 100 tags each; the runtime samples the project's trend
// tags at 100 ms while this program toggles 50 alarm coils every second. Every minute it prints
// the runtime's resident memory and CPU; throughout it reads the new rows of the alarm and trend
// databases, so that rows the retention rule evicts later are still counted. At the end it
// compares every coil toggle with the alarm rows and the trend samples with the expected count.
//
//   nice -n 19 build/bench/soak/bench_runtime_soak [--minutes 30] [--report FILE]
#include <modbus.h>
#include <signal.h>
#include <sqlite3.h>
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
#include <vector>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "model/storage/backup_policy.h"
#include "modbus/peer_process.h"
#include "platform/ini_store.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDevices = 64;
constexpr int kTagsPerDevice = 100;
constexpr int kAlarmCoils = 50;
constexpr int kTrendIntervalMs = 100;
// A project's trend block holds at most this many tags.
constexpr int kTrendTags = 16;
constexpr int kDevicePollMs = 200;
constexpr int kAlarmCoil = 2;  // "0X2", zero-based like the wire: tag 1 of each of the first 50 devices

struct Options {
    int minutes = 30;
    std::string report;
};

Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--minutes") options.minutes = std::max(1, std::atoi(argv[++i]));
        if (name == "--report") options.report = argv[++i];
    }
    return options;
}

std::vector<std::string> CommandLineOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) arguments.push_back(argument);
    return arguments;
}

long CpuTicks(pid_t pid)
{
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

long ResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

void SaveProject(const fs::path& file, const std::vector<int>& ports)
{
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.CreateFromTemplate(0);
    for (int d = 0; d < kDevices; ++d) {
        HmiDevice device;
        device.id = hmi.next_device_id++;
        device.name = "浸泡PLC" + std::to_string(d + 1);
        device.transport = 0;
        device.host = "127.0.0.1";
        device.tcp_port = ports[static_cast<std::size_t>(d)];
        device.timeout_ms = 1000;
        device.poll_ms = kDevicePollMs;
        hmi.devices.push_back(device);
        for (int t = 0; t < kTagsPerDevice; ++t) {
            HmiTag tag;
            tag.id = hmi.next_tag_id++;
            tag.source = 3;
            tag.device_id = device.id;
            const bool coil = t == 0 && d < kAlarmCoils;
            tag.name = (coil ? "报警线圈" : "寄存器") + std::to_string(d + 1) + "_" + std::to_string(t + 1);
            tag.address = coil ? "0X" + std::to_string(kAlarmCoil) : "4X" + std::to_string(t + 10);
            tag.value_type = coil ? 0 : 1;
            tag.writable = false;
            hmi.tags.push_back(tag);
            if (coil) {
                HmiAlarmRule rule;
                rule.id = d + 1;
                rule.tag_id = tag.id;
                rule.content = "浸泡报警" + std::to_string(d + 1);
                hmi.alarms.push_back(rule);
            } else if (static_cast<int>(hmi.trend.tags.size()) < kTrendTags && t == 1) {
                hmi.trend.tags.push_back(tag.id);
            }
        }
    }
    hmi.trend.enabled = true;
    hmi.trend.interval_ms = kTrendIntervalMs;
    std::string error;
    if (!hmi.SaveProject(file, error, HmiBackupPolicy{})) throw std::runtime_error("project not saved: " + error);
}

// Reads the rows a database gained since the last call; the runtime keeps writing meanwhile.
class NewRows {
public:
    explicit NewRows(fs::path database) : database_(std::move(database)) {}

    template <typename Row>
    void Read(const char* select, Row row)
    {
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

struct AlarmTally {
    std::map<int, std::vector<int>> kinds_by_rule;  // occurrence (0) and recovery (1) in row order
    std::map<int, int> other_rows;                  // acknowledgement, data lost, data back
};

struct TrendTally {
    long long samples = 0;
    long long first_ms = -1;
    long long last_ms = -1;
    long long batches_late = 0;  // a sampling instant more than 1.5 intervals after the one before
    long long previous_ms = -1;
};

class Coils {
public:
    explicit Coils(const std::vector<int>& ports)
    {
        for (int d = 0; d < kAlarmCoils; ++d) {
            modbus_t* context = modbus_new_tcp("127.0.0.1", ports[static_cast<std::size_t>(d)]);
            if (context != nullptr) modbus_set_response_timeout(context, 5, 0);
            if (context != nullptr && modbus_connect(context) != 0) {
                modbus_free(context);
                context = nullptr;
            }
            contexts_.push_back(context);
        }
    }
    ~Coils()
    {
        for (modbus_t* context : contexts_) {
            if (context == nullptr) continue;
            modbus_close(context);
            modbus_free(context);
        }
    }
    Coils(const Coils&) = delete;
    Coils& operator=(const Coils&) = delete;

    // Sets every coil, all requests sent before the first answer is awaited, so that one slow
    // server delays the others by nothing; answers which rules saw their coil change.
    std::vector<int> SetAll(bool on)
    {
        const std::uint8_t request[] = {1, 0x05, 0, kAlarmCoil, static_cast<std::uint8_t>(on ? 0xFF : 0x00), 0};
        std::vector<bool> sent(contexts_.size(), false);
        for (std::size_t d = 0; d < contexts_.size(); ++d) {
            sent[d] = contexts_[d] != nullptr && modbus_send_raw_request(contexts_[d], request, sizeof request) > 0;
        }
        std::vector<int> changed;
        std::uint8_t reply[MODBUS_TCP_MAX_ADU_LENGTH];
        for (std::size_t d = 0; d < contexts_.size(); ++d) {
            if (sent[d] && modbus_receive_confirmation(contexts_[d], reply) > 0) {
                changed.push_back(static_cast<int>(d) + 1);
            }
        }
        return changed;
    }

private:
    std::vector<modbus_t*> contexts_;
};

}  // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    std::ofstream report_file;
    if (!options.report.empty()) report_file.open(options.report);
    const auto say = [&](const std::string& line) {
        std::cout << line << std::endl;
        if (report_file) report_file << line << std::endl;
    };

    std::vector<std::unique_ptr<PymodbusPeer>> servers;
    std::vector<int> ports;
    for (int d = 0; d < kDevices; ++d) {
        servers.push_back(std::make_unique<PymodbusPeer>(std::vector<std::string>{"--transport", "tcp", "--framer", "socket"}));
        if (!servers.back()->ready) {
            say("pymodbus server " + std::to_string(d + 1) + " did not start");
            return 1;
        }
        ports.push_back(servers.back()->port);
    }
    VirtualDisplay display(1280, 800);
    if (!display.ok()) {
        say("Xvfb did not start");
        return 1;
    }
    WorkbenchSandbox sandbox;
    sandbox.set_display(display.name());
    fs::copy_file(fs::path(RIDIDOD_BINARY_DIR) / "bin" / "RididodRun", sandbox.app() / "RididodRun");
    const fs::path project = sandbox.work() / "soak.hmi";
    SaveProject(project, ports);
    fs::create_directories(sandbox.config());
    hmi::platform::WriteIniInteger(sandbox.config() / "hmi_runtime.ini", "Runtime", "PortConfigured", 1);

    const pid_t launcher = sandbox.StartProgram(sandbox.app() / "RididodRun", {"--project", project.string(), "--auto-start"});
    const std::optional<int> launched = WaitForExit(launcher, 120s);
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
                if (trends.previous_ms >= 0 && time - trends.previous_ms > kTrendIntervalMs * 3 / 2) trends.batches_late += 1;
                trends.previous_ms = time;
            }
            trends.last_ms = time;
        });
    };

    say("runtime " + std::to_string(runtime) + " on " + snapshot_project.string());
    if (!WaitUntil([&] { read_rows(); return trends.samples > 0; }, 60s)) {
        say("no trend sample within 60 s; log:\n" + sandbox.LogText());
        return 1;
    }
    std::this_thread::sleep_for(5s);

    Coils coils(ports);
    std::map<int, std::vector<int>> toggles;  // the kinds each rule should have recorded, in order
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    const auto started = Clock::now();
    long cpu_before = CpuTicks(runtime);
    auto minute_started = started;
    std::vector<long> resident_by_minute;
    say("minute  resident_MiB  cpu_percent_of_core  alarm_rows_so_far  trend_samples_so_far");
    bool on = false;
    int late_toggles = 0;
    for (int second = 1; second <= options.minutes * 60; ++second) {
        on = !on;
        const auto toggle_started = Clock::now();
        const std::vector<int> changed = coils.SetAll(on);
        for (const int rule : changed) toggles[rule].push_back(on ? 0 : 1);
        const auto toggle_took = Clock::now() - toggle_started;
        if (toggle_took > 500ms || changed.size() != static_cast<std::size_t>(kAlarmCoils)) {
            ++late_toggles;
            std::cerr << "second " << second << ": " << changed.size() << " coils set in "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(toggle_took).count() << " ms\n";
        }
        std::this_thread::sleep_until(started + std::chrono::seconds(second));
        if (second % 10 == 0) read_rows();
        if (second % 60 == 0) {
            const long cpu = CpuTicks(runtime);
            const double seconds = std::chrono::duration<double>(Clock::now() - minute_started).count();
            const double percent = 100.0 * static_cast<double>(cpu - cpu_before) / static_cast<double>(ticks_per_second) / seconds;
            cpu_before = cpu;
            minute_started = Clock::now();
            const long resident = ResidentKiB(runtime);
            resident_by_minute.push_back(resident);
            std::size_t alarm_total = 0;
            for (const auto& [rule, kinds] : alarms.kinds_by_rule) alarm_total += kinds.size();
            char line[160];
            std::snprintf(line, sizeof line, "%6d  %12.1f  %19.1f  %17zu  %20lld", second / 60, resident / 1024.0,
                          percent, alarm_total, trends.samples);
            say(line);
        }
        if (ProcessOf(sandbox.program()) != runtime) {
            say("the runtime ended during the soak; log:\n" + sandbox.LogText());
            return 1;
        }
    }
    const auto sampling_ended = Clock::now();
    // The last toggle is polled and recorded, then the runtime is closed as a user would.
    std::this_thread::sleep_for(3s);
    ::kill(runtime, SIGTERM);
    if (!WaitUntil([&] { return ProcessOf(sandbox.program()) == 0; }, 30s)) {
        say("the runtime did not end within 30 s of SIGTERM");
        ::kill(runtime, SIGKILL);
    }
    read_rows();

    // A row is recorded twice, or stands for no toggle, when two neighbours of one rule have the
    // same kind or a rule has more rows than toggles. A pulse shorter than the rule's poll cycle
    // is never seen and costs its two transitions together.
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
    say("");
    say("alarm coil toggles written: " + std::to_string(toggled) + "; occurrence/recovery rows: " +
        std::to_string(recorded) + "; rules whose rows equal their toggles exactly, in order: " +
        std::to_string(rules_exact) + " of " + std::to_string(toggles.size()));
    say("rules whose rows alternate occurrence/recovery from an occurrence: " + std::to_string(rules_alternating) +
        " of " + std::to_string(toggles.size()) + "; rows repeating their neighbour's kind: " + std::to_string(repeated) +
        "; rows beyond a rule's toggles: " + std::to_string(unmatched) + "; transitions never seen: " +
        std::to_string(toggled - recorded));
    for (const auto& [kind, count] : alarms.other_rows) {
        say("other alarm rows of kind " + std::to_string(kind) + ": " + std::to_string(count));
    }
    const long long span_ms = trends.last_ms - trends.first_ms;
    const long long expected_samples = (span_ms / kTrendIntervalMs + 1) * kTrendTags;
    say("trend samples stored: " + std::to_string(trends.samples) + "; expected over " + std::to_string(span_ms / 1000) +
        " s of sampling at " + std::to_string(kTrendIntervalMs) + " ms x " + std::to_string(kTrendTags) +
        " tags: " + std::to_string(expected_samples) + "; sampling instants later than 1.5 intervals: " +
        std::to_string(trends.batches_late));
    if (resident_by_minute.size() > 5) {
        const double at_five = static_cast<double>(resident_by_minute[4]);
        const double at_end = static_cast<double>(resident_by_minute.back());
        char line[160];
        std::snprintf(line, sizeof line, "resident memory growth after minute 5: %.1f %% (goal: under 5 %%)",
                      100.0 * (at_end - at_five) / at_five);
        say(line);
    }
    say("seconds whose coil writes took over 500 ms or failed: " + std::to_string(late_toggles));
    say("soak seconds: " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(sampling_ended - started).count()));
    return 0;
}
