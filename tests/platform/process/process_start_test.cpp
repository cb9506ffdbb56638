/*
 * Checks that StartDetachedProgram leaves no zombie once the program it started has ended, and
 * returns false for a program that does not exist.
 */
#include "platform/process_start.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

// True once this process has no child at all, running or ended and not yet collected.
bool NoChildLeft() {
    // WNOWAIT only looks: without it this check would itself collect an ended child and so hide
    // the zombie it is meant to find.
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

}  // namespace

TEST(StartDetachedProgram, AnEndedProgramLeavesNoZombie) {
    ASSERT_TRUE(NoChildLeft()) << "the test needs a process without children";
    ASSERT_TRUE(hmi::platform::StartDetachedProgram("/bin/true", {}, std::filesystem::temp_directory_path()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The child may be collected a little after it ends.
    while (!NoChildLeft() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(NoChildLeft()) << "the ended program was never collected";
}

TEST(StartDetachedProgram, AMissingProgramIsReported) {
    EXPECT_FALSE(
        hmi::platform::StartDetachedProgram("/nonexistent/program", {}, std::filesystem::temp_directory_path()));
}
