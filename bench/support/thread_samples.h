#pragma once

// The CPU time and wake-ups of a process's threads, read from /proc, for the benchmarks that
// weigh what a thread costs while it mostly waits.
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace thread_samples {

// User plus system time in clock ticks of the process or thread whose stat file `stat` is.
inline long CpuTicks(const std::filesystem::path& stat_file) {
    std::ifstream stat(stat_file);
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty()) return 0;
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

inline long CpuTicks(pid_t pid) { return CpuTicks("/proc/" + std::to_string(pid) + "/stat"); }

// What a group of threads of one name (numbers at the end dropped: "llvmpipe-3" counts as
// "llvmpipe") did over a measured window.
struct ThreadLoad {
    int threads = 0;
    double cpu_percent = 0.0;
    // Voluntary context switches a second: how often the threads went to sleep and were woken,
    // which does not depend on how loaded the machine is.
    double wakeups_per_second = 0.0;
};

struct ThreadSample {
    std::string group;
    long ticks = 0;
    long wakeups = 0;
};

inline std::map<std::string, ThreadSample> SampleThreads(pid_t pid) {
    std::map<std::string, ThreadSample> samples;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        ThreadSample sample;
        std::getline(std::ifstream(task.path() / "comm"), sample.group);
        while (!sample.group.empty() && (std::isdigit(static_cast<unsigned char>(sample.group.back())) ||
                                         sample.group.back() == '-' || sample.group.back() == ':'))
            sample.group.pop_back();
        if (task.path().filename() == std::to_string(pid)) sample.group = "ui thread";
        sample.ticks = CpuTicks(task.path() / "stat");
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sample.wakeups = std::stol(line.substr(24));
        }
        samples[task.path().filename().string()] = sample;
    }
    return samples;
}

// Per thread group, what happened between two samples `seconds` apart; threads that came or
// went in between count from their first or to their last sample.
inline std::map<std::string, ThreadLoad> CompareThreads(const std::map<std::string, ThreadSample>& before,
                                                        const std::map<std::string, ThreadSample>& after,
                                                        double seconds) {
    std::map<std::string, ThreadLoad> loads;
    const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const auto& [tid, sample] : after) {
        const auto earlier = before.find(tid);
        const long ticks = sample.ticks - (earlier != before.end() ? earlier->second.ticks : 0);
        const long wakeups = sample.wakeups - (earlier != before.end() ? earlier->second.wakeups : 0);
        ThreadLoad& load = loads[sample.group];
        ++load.threads;
        load.cpu_percent += 100.0 * static_cast<double>(ticks) / ticks_per_second / seconds;
        load.wakeups_per_second += static_cast<double>(wakeups) / seconds;
    }
    return loads;
}

}  // namespace thread_samples
