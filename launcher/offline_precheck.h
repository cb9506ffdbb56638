#pragma once

#include <chrono>
#include <filesystem>
#include <string>

// The outcome of having Rididod check a project headless.
enum class PrecheckOutcome {
    kPassed = 0,      // the check ended with exit code 0
    kFailed = 1,      // any other exit code, or the wait failed
    kTimedOut = 2,    // it ran past its limit and was killed
    kNotStarted = 3,  // the checker could not be started
    kCannotOpen = 4,  // the checker could not open the project (exit code 66)
};

inline constexpr std::chrono::milliseconds kPrecheckLimit{15000};

// Runs `program --validate-project --project <project>` in the program's folder. A project the
// checker cannot open is told apart from one it opened and found errors in. On failure
// `detail` holds what the checker said stops the project (its first lines), else it is empty.
PrecheckOutcome RunOfflinePrecheck(const std::filesystem::path& program, const std::filesystem::path& project,
                                   std::string& detail, std::chrono::milliseconds limit = kPrecheckLimit);
