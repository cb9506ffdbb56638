#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// A system without /proc: a forked child of the test covers /proc with an empty tmpfs inside a
// mount namespace of its own and runs the steps there. It forks rather than starting a program
// anew: the sanitizers' runtime reads /proc as a program starts and again for the leak check at
// its end, so only the steps under test go without it.

// Runs `steps` with /proc empty and expects them to pass; the child prints their failures. The
// caller skips unless running as root.
inline void RunWithoutProc(const std::function<void()>& steps) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Private first: the empty /proc must not reach the mount namespace the test runs in.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/proc", "tmpfs", 0, nullptr) != 0) {
            std::perror("cannot hide /proc");
            ::_exit(126);
        }
        if (std::filesystem::exists("/proc/self")) {
            ADD_FAILURE() << "/proc is still there";
        } else {
            try {
                steps();
            } catch (const std::exception& error) {
                ADD_FAILURE() << "the steps threw: " << error.what();
            }
        }
        bool passed = !::testing::Test::HasFailure();
        if (::umount("/proc") != 0) {
            std::perror("cannot show /proc again");
            passed = false;
        }
#if defined(__SANITIZE_ADDRESS__)
        // _exit skips the leak check at exit; it runs here, with /proc back.
        if (__lsan_do_recoverable_leak_check() != 0) passed = false;
#endif
        std::fflush(nullptr);
        ::_exit(passed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the steps failed without /proc; their output is above";
}
