#pragma once

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

// A full disk without touching a real one: the parent test mounts a small tmpfs over a scratch
// folder inside a private mount namespace and reruns this same test binary there, limited to a
// disabled child test that fills the folder.

inline constexpr const char* kFullDiskFolderVariable = "RIDIDOD_FULL_DISK_FOLDER";

// The folder the child test fills, or null when the test was not started by RunOnFullDisk().
inline const char* FullDiskFolder() { return std::getenv(kFullDiskFolderVariable); }

// Runs the tests of this binary that match `child_filter` with `folder` covered by a tmpfs of
// `size` ("64k", ...) and expects them to pass. The caller skips unless running as root.
inline void RunOnFullDisk(const std::filesystem::path& folder, const std::string& size,
                          const std::string& child_filter) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The user's own folder, as the programs' data folder is: settings are written only there.
    const std::string script = "mount -t tmpfs -o mode=0700,size=" + size +
                               " tmpfs \"$1\" && exec \"$2\" "
                               "--gtest_filter=" +
                               child_filter + " --gtest_also_run_disabled_tests --gtest_brief=1";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(kFullDiskFolderVariable, folder.c_str(), 1);
        execlp("unshare", "unshare", "-m", "sh", "-c", script.c_str(), "sh", folder.c_str(), self.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child test failed; run it for details";
}
