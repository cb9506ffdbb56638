#include "platform/timed_program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>

#include "platform/monotonic_clock.h"
#include "platform/spawn_posix.h"

extern char** environ;

namespace {

constexpr std::chrono::milliseconds kReapLimit{5000};

bool QuietStreams(hmi::platform::SpawnActions& spawn) {
    for (int stream = 0; stream < 3; ++stream) {
        const int flags = stream == 0 ? O_RDONLY : O_WRONLY;
        if (::posix_spawn_file_actions_addopen(&spawn.actions, stream, "/dev/null", flags, 0) != 0) return false;
    }
    return true;
}

// Waits for the child to end within the remaining time; a pidfd lets poll sleep until it does.
// A watch that answers false ends the wait early, as the time limit does.
hmi::platform::TimedRunResult WaitWithin(pid_t child, std::chrono::milliseconds limit,
                                         const std::function<bool()>& watch = {}, bool leads_group = false) {
    // A child leading a process group of its own is stopped with everything it started.
    const pid_t target = leads_group ? -child : child;
    using hmi::platform::TimedRunResult;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    const std::uint64_t deadline = hmi::platform::MonotonicMilliseconds() + static_cast<std::uint64_t>(limit.count());
    TimedRunResult result;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            result.outcome =
                WIFEXITED(status) ? TimedRunResult::Outcome::kExited : TimedRunResult::Outcome::kWaitFailed;
            result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
            break;
        }
        if (ended < 0 && errno != EINTR) {
            result.outcome = TimedRunResult::Outcome::kWaitFailed;
            break;
        }
        const std::uint64_t now = hmi::platform::MonotonicMilliseconds();
        if (now >= deadline) {
            ::kill(target, SIGKILL);
            result.outcome = TimedRunResult::Outcome::kTimedOut;
            break;
        }
        if (watch && !watch()) {
            ::kill(target, SIGKILL);
            result.outcome = TimedRunResult::Outcome::kStopped;
            break;
        }
        const int wait_ms = static_cast<int>(std::min<std::uint64_t>(deadline - now, watch ? 10 : 20));
        if (pidfd >= 0) {
            pollfd ready{pidfd, POLLIN, 0};
            ::poll(&ready, 1, wait_ms);
        } else {
            ::usleep(static_cast<useconds_t>(wait_ms) * 1000);
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    return result;
}

// Reaps a killed child, so that it never lingers as a zombie nor still writes while the caller
// removes what it wrote. One stuck in the kernel past `limit` is left to a thread of its own,
// which reaps it whenever it ends; the caller does not hang with it.
void ReapKilled(pid_t child, std::chrono::milliseconds limit) {
    const std::uint64_t deadline = hmi::platform::MonotonicMilliseconds() + static_cast<std::uint64_t>(limit.count());
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) return;
        if (hmi::platform::MonotonicMilliseconds() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::thread([child] {
        int late_status = 0;
        while (::waitpid(child, &late_status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool Killed(const hmi::platform::TimedRunResult& result) {
    using Outcome = hmi::platform::TimedRunResult::Outcome;
    return result.outcome == Outcome::kTimedOut || result.outcome == Outcome::kStopped;
}

// Whether one of the "NAME=value" overrides sets the variable of `entry`: the child would
// otherwise see whichever of the two comes first.
bool Overridden(const std::string_view entry, const std::vector<std::string>& overrides) {
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const std::string& override : overrides)
        if (override.size() > name.size() && override.compare(0, name.size(), name) == 0 &&
            override[name.size()] == '=')
            return true;
    return false;
}

// Starts the program with posix_spawn or posix_spawnp, its streams on /dev/null, in a process group
// of its own (a script's own children end with it), and waits.
template <typename Spawn>
hmi::platform::TimedRunResult RunQuietly(Spawn spawn_function, const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments,
                                         const std::filesystem::path& working_folder, std::chrono::milliseconds limit) {
    hmi::platform::SpawnActions spawn;
    if (!QuietStreams(spawn) || !spawn.StartIn(working_folder)) return {};
    hmi::platform::SpawnArgumentVector argv(program, arguments);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    const bool grouped = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP) == 0 &&
                         ::posix_spawnattr_setpgroup(&attributes, 0) == 0;
    pid_t child = 0;
    const bool started =
        grouped && spawn_function(&child, program.c_str(), &spawn.actions, &attributes, argv.data(), environ) == 0;
    ::posix_spawnattr_destroy(&attributes);
    if (!started) return {};
    const hmi::platform::TimedRunResult result = WaitWithin(child, limit, {}, true);
    if (Killed(result)) ReapKilled(child, kReapLimit);
    return result;
}

}  // namespace

hmi::platform::TimedRunResult hmi::platform::RunProgramWithTimeLimit(const std::filesystem::path& program,
                                                                     const std::vector<std::string>& arguments,
                                                                     const std::filesystem::path& working_folder,
                                                                     std::chrono::milliseconds limit) {
    return RunQuietly(::posix_spawn, program, arguments, working_folder, limit);
}

hmi::platform::TimedRunResult hmi::platform::RunSearchedProgramWithTimeLimit(
    const std::string& name, const std::vector<std::string>& arguments, const std::filesystem::path& working_folder,
    std::chrono::milliseconds limit) {
    return RunQuietly(::posix_spawnp, name, arguments, working_folder, limit);
}

hmi::platform::TimedRunResult hmi::platform::RunProgramIntoFile(const std::filesystem::path& program,
                                                                const std::vector<std::string>& arguments,
                                                                std::chrono::milliseconds limit,
                                                                const FileRunOptions& options) {
    // Descriptor 3 is where the handed file goes; one already there is moved aside first.
    const int handed = options.handed == 3 ? ::fcntl(options.handed, F_DUPFD_CLOEXEC, 4) : options.handed;
    SpawnActions spawn;
    const bool prepared = (options.handed < 0 || handed >= 0) &&
                          ::posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                          ::posix_spawn_file_actions_adddup2(&spawn.actions, options.output, 1) == 0 &&
                          ::posix_spawn_file_actions_adddup2(&spawn.actions, options.output, 2) == 0 &&
                          spawn.StartInFolder(options.working_folder, handed);
    std::vector<std::string> environment = options.environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!Overridden(*entry, options.environment)) environment.emplace_back(*entry);
    std::vector<char*> environment_pointers;
    for (std::string& entry : environment) environment_pointers.push_back(entry.data());
    environment_pointers.push_back(nullptr);
    SpawnArgumentVector argv(program, arguments);
    pid_t child = 0;
    const bool started = prepared && ::posix_spawn(&child, program.c_str(), &spawn.actions, nullptr, argv.data(),
                                                   environment_pointers.data()) == 0;
    if (handed != options.handed && handed >= 0) ::close(handed);
    if (!started) return {};
    const TimedRunResult result = WaitWithin(child, limit, options.watch);
    if (Killed(result)) ReapKilled(child, options.reap_limit);
    return result;
}
