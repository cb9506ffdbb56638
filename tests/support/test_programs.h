#pragma once

// Every program a test starts ends with the test program, however that ends: a failure, a
// time-out (ctest kills the test program outright), a signal. Each program a test starts carries
// this test program's mark in its environment, which the programs it starts in turn inherit. A
// guard process, started with the first mark handed out, waits until the test program has gone
// and then kills every process that carries the mark.

#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "support/spawn_arguments.h"

extern char** environ;

// "RIDIDOD_TEST_PROGRAM=<mark>", this test program's own.
inline const std::string& TestProgramMark() {
    static const std::string entry = [] {
        const std::string mark = std::to_string(getpid()) + "-" +
                                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        int ends[2];
        // The test program's end stays its own, no program it starts inherits it: the guard sees
        // it close when the test program has gone.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
            // A group of its own: a signal to the test program's group leaves the guard alone.
            posix_spawnattr_t attributes;
            posix_spawnattr_init(&attributes);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, 0);
            const std::vector<std::string> argv_text = {
                "/usr/bin/python3", std::string(RIDIDOD_SOURCE_DIR) + "/tests/support/end_marked_programs.py", mark};
            std::vector<char*> argv = SpawnArguments(argv_text);
            pid_t guard = -1;
            posix_spawn(&guard, argv[0], &actions, &attributes, argv.data(), environ);
            posix_spawnattr_destroy(&attributes);
            posix_spawn_file_actions_destroy(&actions);
            close(ends[1]);
        }
        return "RIDIDOD_TEST_PROGRAM=" + mark;
    }();
    return entry;
}

// The environment of a program a test starts: the given entries and the mark.
inline std::vector<std::string> MarkedEnvironment(std::vector<std::string> environment) {
    environment.push_back(TestProgramMark());
    return environment;
}

// A shell command for popen(), whose shell gets this program's own environment: the programs the
// command starts carry the mark.
inline std::string MarkedCommand(const std::string& command) { return "export " + TestProgramMark() + "; " + command; }

// This program's own environment, a mark it carries itself replaced by its own.
inline std::vector<std::string> MarkedEnvironment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (strncmp(*entry, "RIDIDOD_TEST_PROGRAM=", 21) != 0) environment.emplace_back(*entry);
    return MarkedEnvironment(std::move(environment));
}
