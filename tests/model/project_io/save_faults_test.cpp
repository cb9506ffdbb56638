#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "model/project_io/project_file_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNoNamespace = 77;

struct ChildResult {
    bool skipped = false;
    std::string failures;  // one line per failed expectation of the child
};

// The threads this process runs now.
std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Runs `body` in a child process after `prepare` set the child up; a child that cannot be
// prepared reports itself as skipped. The body returns its failed expectations, "" when all held.
// Only a process of one thread may fork here: the child runs ordinary code, and a lock that
// another thread held at the fork (the allocator's, a store's) would never be released in it.
ChildResult InChild(const std::function<bool()>& prepare, const std::function<std::string()>& body) {
    if (const std::size_t threads = ThreadCount(); threads != 1)
        return {false, "forked beside " + std::to_string(threads - 1) + " other threads\n"};
    int channel[2];
    if (::pipe(channel) != 0) return {false, "pipe failed"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (!prepare()) ::_exit(kNoNamespace);
        const std::string failures = body();
        if (!failures.empty()) {
            [[maybe_unused]] const auto written = ::write(channel[1], failures.data(), failures.size());
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    ChildResult result;
    char buffer[1024];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof(buffer))) > 0;) {
        result.failures.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
        result.skipped = true;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.failures += "child crashed\n";
    }
    return result;
}

// The child gets a mount namespace of its own, in which `folder` is a fresh tmpfs of `size`.
ChildResult InPrivateTmpfs(const fs::path& folder, const std::string& size, const std::function<std::string()>& body) {
    return InChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        },
        body);
}

// The child runs as the unprivileged user "nobody"; only root can become it.
ChildResult AsNobody(const std::function<std::string()>& body) {
    constexpr uid_t kNobody = 65534;
    return InChild(
        [] {
            return ::geteuid() == 0 && ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        },
        body);
}

// Collects failed expectations inside the child, where gtest's own cannot report.
class ChildChecks {
public:
    void Equal(const std::string& actual, const std::string& expected, const char* what) {
        if (actual != expected) failures_ += std::string(what) + ": got \"" + actual + "\"\n";
    }
    void True(bool condition, const char* what) {
        if (!condition) failures_ += std::string(what) + "\n";
    }
    const std::string& failures() const { return failures_; }

private:
    std::string failures_;
};

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Fills the file system until it has no room left.
void FillUp(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // The last partial page may still fit a few bytes.
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
}

void SkipIfNoNamespace(const ChildResult& result) {
    if (result.skipped) {
        GTEST_SKIP() << "mount namespaces are not allowed here; full-disk and read-only saves "
                        "were not exercised";
    }
}

TEST(SaveFaults, FullDiskLeavesTheOldFileByteForByte) {
    ScratchFolder folder;
    const fs::path file = folder / "p.hmi";
    const ChildResult result = InPrivateTmpfs(folder.path(), "2m", [&] {
        ChildChecks check;
        auto hmi = NewFileModel();
        hmi->CreateSampleProject();
        check.Equal(SaveTo(*hmi, file), "", "first save");
        const std::string old_bytes = ReadText(file);
        FillUp(folder / "filler");

        hmi->widgets.front().text = "磁盘已满时的修改";
        check.Equal(SaveTo(*hmi, file), "组态写入失败，原文件未改动", "save on a full disk");
        check.True(ReadText(file) == old_bytes, "old file changed by the failed save");
        check.True(Names(folder.path()).size() == 2, "temporary file left behind");

        const std::string backup_error = SaveTo(*hmi, file, true);
        check.True(backup_error.rfind("工程历史版本创建失败，原工程未改动：", 0) == 0, "backup failure not reported");
        check.True(ReadText(file) == old_bytes, "old file changed by the failed backup save");

        fs::remove(folder / "filler");
        check.Equal(SaveTo(*hmi, file, true), "", "save after room was made");
        check.True(ReadText(file) != old_bytes, "save after room was made wrote nothing");
        return check.failures();
    });
    SkipIfNoNamespace(result);
    EXPECT_EQ(result.failures, "");
}

TEST(SaveFaults, ReadOnlyFolderLeavesTheOldFileByteForByte) {
    ScratchFolder folder;
    const fs::path file = folder / "p.hmi";
    const ChildResult result = InPrivateTmpfs(folder.path(), "2m", [&] {
        ChildChecks check;
        auto hmi = NewFileModel();
        hmi->CreateSampleProject();
        check.Equal(SaveTo(*hmi, file), "", "first save");
        const std::string old_bytes = ReadText(file);
        check.True(::mount(nullptr, folder.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0,
                   "remount read-only");

        hmi->widgets.front().text = "只读目录中的修改";
        check.Equal(SaveTo(*hmi, file), "组态写入失败，原文件未改动", "save into a read-only folder");
        check.True(SaveTo(*hmi, file, true).rfind("工程历史版本创建失败，原工程未改动：", 0) == 0,
                   "backup failure not reported");
        check.True(ReadText(file) == old_bytes, "old file changed");
        check.True(Names(folder.path()).size() == 1, "unexpected file in the read-only folder");
        return check.failures();
    });
    SkipIfNoNamespace(result);
    EXPECT_EQ(result.failures, "");
}

TEST(SaveFaults, FolderTheUserMayNotWriteLeavesTheOldFileByteForByte) {
    ScratchFolder folder;
    const fs::path project_folder = folder / "owned-by-root";
    fs::create_directories(project_folder);
    const fs::path file = project_folder / "p.hmi";
    {
        // Written and let go here: its history stores' threads end before the fork.
        auto hmi = NewFileModel();
        hmi->CreateSampleProject();
        ASSERT_EQ(SaveTo(*hmi, file), "");
    }
    const std::string old_bytes = ReadText(file);
    // Readable by everyone, writable only by its owner.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(project_folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);

    const ChildResult result = AsNobody([&] {
        ChildChecks check;
        auto opened = NewFileModel();
        std::string error;
        check.True(OpenFile(opened, file, error), "the user can read the project");
        opened->widgets.front().text = "无写权限时的修改";
        check.Equal(SaveTo(*opened, file),
                    "组态写入失败，原文件未改动。此工程文件属于其他用户，它旁边的资源和历史目录只有其所有者能写入："
                    "请用“另存为”保存到你自己的文件夹",
                    "save without write permission");
        check.True(SaveTo(*opened, file, true).rfind("工程历史版本创建失败，原工程未改动：", 0) == 0,
                   "backup failure not reported");
        return check.failures();
    });
    if (result.skipped) GTEST_SKIP() << "not root: cannot switch to an unprivileged user";
    EXPECT_EQ(result.failures, "");
    EXPECT_EQ(ReadText(file), old_bytes);
    EXPECT_EQ(Names(project_folder), std::vector<std::string>{"p.hmi"});
}

}  // namespace
