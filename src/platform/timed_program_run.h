#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace hmi::platform {

struct TimedRunResult {
    enum class Outcome {
        kExited,      // the program ended by itself; exit_code holds its code
        kTimedOut,    // it was still running at the limit and was killed
        kNotStarted,  // it could not be started
        kWaitFailed,  // waiting for it failed, or it ended by a signal
    };
    Outcome outcome = Outcome::kNotStarted;
    int exit_code = 0;
};

// Starts `program` with `arguments` in `working_folder`, its standard streams on /dev/null and
// nothing else inherited, and waits at most `limit` for it to end. A program still running then
// is killed (SIGKILL) and not waited for: one stuck in the kernel must not hang the caller too.
TimedRunResult RunProgramWithTimeLimit(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                       const std::filesystem::path& working_folder, std::chrono::milliseconds limit);

}  // namespace hmi::platform
