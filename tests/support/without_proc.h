#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// A system without /proc: the parent test covers /proc with an empty tmpfs inside a private mount
// namespace and reruns this same test binary there, limited to a disabled child test.

inline constexpr const char* kWithoutProcFolderVariable = "RIDIDOD_WITHOUT_PROC_FOLDER";

// The folder handed to the child test, or null when the test was not started by RunWithoutProc().
inline const char* WithoutProcFolder() { return std::getenv(kWithoutProcFolderVariable); }

// Runs the tests matching `child_filter` with /proc empty and expects them to pass. The caller
// skips unless running as root.
inline void RunWithoutProc(const std::filesystem::path& folder, const std::string& child_filter) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string script = "mount -t tmpfs tmpfs /proc && exec \"$1\" --gtest_filter=" + child_filter +
                               " --gtest_also_run_disabled_tests --gtest_brief=1";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv(kWithoutProcFolderVariable, folder.c_str(), 1);
        ::execlp("unshare", "unshare", "-m", "sh", "-c", script.c_str(), "sh", self.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child test failed without /proc; its output is above";
}
