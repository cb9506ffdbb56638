// The programs a test starts end with the test program, however that ends: here a stand-in test
// program that started a program, which started another, is killed as ctest kills one at its
// time-out, or ended by a signal. It starts them as a peer is started, or through popen().
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/spawn_arguments.h"

extern char** environ;

namespace {

// Whether the process, an orphan handed to this process, ends within the time; one that does not
// is killed.
bool EndsWithin(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

TEST(TestProgramEnd, ATestProgramEndedMidRunLeavesNoProgramItStartedBehind) {
    // Orphans of the stand-in come to this process, which sees them end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const auto& [how, signal] : std::vector<std::pair<std::string, int>>{
             {"spawn", SIGKILL}, {"spawn", SIGTERM}, {"popen", SIGKILL}, {"popen", SIGTERM}}) {
        SCOPED_TRACE(how + (signal == SIGKILL ? ", killed" : ", terminated"));
        int output[2];
        ASSERT_EQ(pipe(output), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const std::vector<std::string> argv_text = {STARTING_TEST_PROGRAM, how};
        std::vector<char*> argv = SpawnArguments(argv_text);
        pid_t stand_in = -1;
        ASSERT_EQ(posix_spawn(&stand_in, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        FILE* lines = fdopen(output[0], "r");
        int first = 0, second = 0;
        const bool read = fscanf(lines, "%d %d", &first, &second) == 2;
        fclose(lines);
        kill(stand_in, signal);
        waitpid(stand_in, nullptr, 0);
        ASSERT_TRUE(read) << "the stand-in told its programs";
        EXPECT_TRUE(EndsWithin(first, std::chrono::seconds(30))) << "the program it started";
        EXPECT_TRUE(EndsWithin(second, std::chrono::seconds(30))) << "the program that one started";
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
