#include "platform/timed_program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/monotonic_clock.h"
#include "platform/spawn_posix.h"

extern char** environ;

namespace {

bool QuietStreams(hmi::platform::SpawnActions& spawn)
{
    for (int stream = 0; stream < 3; ++stream) {
        const int flags = stream == 0 ? O_RDONLY : O_WRONLY;
        if (::posix_spawn_file_actions_addopen(&spawn.actions, stream, "/dev/null", flags, 0) != 0) return false;
    }
    return true;
}

// Waits for the child to end within the remaining time; a pidfd lets poll sleep until it does.
hmi::platform::TimedRunResult WaitWithin(pid_t child, std::chrono::milliseconds limit)
{
    using hmi::platform::TimedRunResult;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    const std::uint64_t deadline = hmi::platform::MonotonicMilliseconds() + static_cast<std::uint64_t>(limit.count());
    TimedRunResult result;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            result.outcome = WIFEXITED(status) ? TimedRunResult::Outcome::kExited : TimedRunResult::Outcome::kWaitFailed;
            result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
            break;
        }
        if (ended < 0 && errno != EINTR) {
            result.outcome = TimedRunResult::Outcome::kWaitFailed;
            break;
        }
        const std::uint64_t now = hmi::platform::MonotonicMilliseconds();
        if (now >= deadline) {
            ::kill(child, SIGKILL);
            result.outcome = TimedRunResult::Outcome::kTimedOut;
            break;
        }
        const int wait_ms = static_cast<int>(std::min<std::uint64_t>(deadline - now, 20));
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

}  // namespace

hmi::platform::TimedRunResult hmi::platform::RunProgramWithTimeLimit(const std::filesystem::path& program,
                                                                     const std::vector<std::string>& arguments,
                                                                     const std::filesystem::path& working_folder,
                                                                     std::chrono::milliseconds limit)
{
    SpawnActions spawn;
    if (!QuietStreams(spawn) || !spawn.StartIn(working_folder)) return {};
    SpawnArgumentVector argv(program, arguments);
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), &spawn.actions, nullptr, argv.data(), environ) != 0) return {};
    return WaitWithin(child, limit);
}
