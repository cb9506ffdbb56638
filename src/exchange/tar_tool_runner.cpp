/*
 * Runs tar with its output sent to a file the caller opened, and reduces the ways a run can end to
 * true or a user message. The caller supplies the descriptors, time limit and watch; only an exit
 * with code 0 counts as success.
 */
#include "exchange/tar_tool_runner.h"

#include <atomic>

#include "platform/monotonic_clock.h"
#include "platform/process_id.h"
#include "platform/timed_program_run.h"

namespace hmi::exchange {

std::filesystem::path TarToolPath() { return "/usr/bin/bsdtar"; }

// The counter separates calls within one millisecond: process 41 at 9000 ms gets "41_9000_0", then
// "41_9000_1" if those are its first two calls.
std::string UniqueNameSuffix() {
    static std::atomic<unsigned long long> counter{0};
    return std::to_string(hmi::platform::CurrentProcessId()) + "_" +
           std::to_string(hmi::platform::MonotonicMilliseconds()) + "_" + std::to_string(counter.fetch_add(1));
}

bool RunTarToFile(const std::filesystem::path& tar, const std::vector<std::string>& arguments, const TarRunFiles& files,
                  std::string& message, const TarRunLimits& limits) {
    using Outcome = hmi::platform::TimedRunResult::Outcome;
    hmi::platform::FileRunOptions options;
    options.working_folder = files.working_folder;
    options.output = files.output;
    options.handed = files.package;
    options.environment = {"LC_ALL=C.UTF-8"};
    options.watch = limits.watch;
    const hmi::platform::TimedRunResult run =
        hmi::platform::RunProgramIntoFile(tar, arguments, limits.time_limit, options);
    switch (run.outcome) {
    case Outcome::kExited:
        if (run.exit_code == 0) return true;
        message = "迁移包格式或内容无效";
        return false;
    case Outcome::kNotStarted: message = "迁移包工具无法启动"; return false;
    case Outcome::kTimedOut: message = "迁移包处理超过30秒"; return false;
    // Only the caller knows which limit its watch guards, so the text comes from there.
    case Outcome::kStopped: message = limits.watch_message; return false;
    case Outcome::kWaitFailed: break;
    }
    message = "迁移包格式或内容无效";
    return false;
}

}  // namespace hmi::exchange
