#include "launcher/offline_precheck.h"

#include "platform/timed_program_run.h"

PrecheckOutcome RunOfflinePrecheck(const std::filesystem::path& program, const std::filesystem::path& project,
                                   std::chrono::milliseconds limit) {
    using Outcome = hmi::platform::TimedRunResult::Outcome;
    const auto result = hmi::platform::RunProgramWithTimeLimit(
        program, {"--validate-project", "--project", project.string()}, program.parent_path(), limit);
    switch (result.outcome) {
    case Outcome::kExited: return result.exit_code == 0 ? PrecheckOutcome::kPassed : PrecheckOutcome::kFailed;
    case Outcome::kTimedOut: return PrecheckOutcome::kTimedOut;
    case Outcome::kNotStarted: return PrecheckOutcome::kNotStarted;
    case Outcome::kWaitFailed:
    case Outcome::kStopped: return PrecheckOutcome::kFailed;
    }
    return PrecheckOutcome::kFailed;
}
