#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

// Runs tests of this binary as the unprivileged user "nobody": the parent test hands a folder it
// gave to nobody and reruns this same binary as nobody, limited to a disabled child test.

inline constexpr const char* kNobodyFolderVariable = "RIDIDOD_NOBODY_FOLDER";
inline constexpr uid_t kNobody = 65534;

// The folder handed to the child test, or null when the test was not started by RunAsNobody().
inline const char* NobodyFolder() { return std::getenv(kNobodyFolderVariable); }

// Gives `folder` to nobody and runs the tests matching `child_filter` as nobody, in no group but its
// own or, when `supplementary_group` is given, in that one besides, as a member of a shared group
// is; expects them to pass. The caller skips unless running as root, the only user that can become
// another.
inline void RunAsNobody(const std::filesystem::path& folder, const std::string& child_filter,
                        std::optional<gid_t> supplementary_group = std::nullopt) {
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    // The build may lie where nobody cannot enter (a clone in a private folder): nobody runs a
    // copy of this program from a folder of its own.
    namespace fs = std::filesystem;
    const TempFolder bin("rididod-nobody-bin");
    const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(bin.path(), readable);
    const fs::path program = bin.path() / fs::read_symlink("/proc/self/exe").filename();
    fs::copy_file("/proc/self/exe", program);
    fs::permissions(program, readable);
    const std::string self = program.string();
    const std::string filter = "--gtest_filter=" + child_filter;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv(kNobodyFolderVariable, folder.c_str(), 1);
        ::setenv("HOME", folder.c_str(), 1);
        const int groups = supplementary_group ? 1 : 0;
        const gid_t* group = supplementary_group ? &*supplementary_group : nullptr;
        if (::setgroups(groups, group) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
        // Nor may nobody be able to enter the folder this run works in.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execl(self.c_str(), self.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests", "--gtest_brief=1",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child test failed as nobody; its output is above";
}
