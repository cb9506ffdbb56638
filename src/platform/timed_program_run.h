#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace hmi::platform {

struct TimedRunResult {
    enum class Outcome {
        kExited,      // the program ended by itself; exit_code holds its code
        kTimedOut,    // it was still running at the limit and was killed
        kNotStarted,  // it could not be started
        kWaitFailed,  // waiting for it failed, or it ended by a signal
        kStopped,     // the watch asked for it to end early; it was killed
    };
    Outcome outcome = Outcome::kNotStarted;
    int exit_code = 0;
};

// Starts `program` with `arguments` in `working_folder`, its standard streams on /dev/null and
// nothing else inherited, and waits at most `limit` for it to end. A program still running then
// is killed (SIGKILL) and reaped; one stuck in the kernel is reaped later by a thread of its own,
// so that it does not hang the caller too.
TimedRunResult RunProgramWithTimeLimit(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                       const std::filesystem::path& working_folder, std::chrono::milliseconds limit);

// The same for a program found by name in the folders of PATH, as a shell would find it.
TimedRunResult RunSearchedProgramWithTimeLimit(const std::string& name, const std::vector<std::string>& arguments,
                                               const std::filesystem::path& working_folder,
                                               std::chrono::milliseconds limit);

// What a run into a file adds: the program works in the held folder `working_folder` (a
// descriptor, so no name swapped in meanwhile can move it elsewhere); its standard output and
// error go into the open file `output`; `handed`, when not -1, becomes its descriptor 3 (a file
// it reads as /dev/fd/3, the very file the caller opened); `environment` ("NAME=value") is added
// to this process's environment; `watch`, when set, is asked about every 10 ms and a false answer
// kills the program. A killed program is waited for at most `reap_limit` more, then reaped in the
// background.
struct FileRunOptions {
    int working_folder = -1;
    int output = -1;
    int handed = -1;
    std::vector<std::string> environment;
    std::function<bool()> watch;
    std::chrono::milliseconds reap_limit{5000};
};

TimedRunResult RunProgramIntoFile(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds limit, const FileRunOptions& options);

}  // namespace hmi::platform
