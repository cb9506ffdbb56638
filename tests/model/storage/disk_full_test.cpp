/*
 * Runs history and asset saves on a disk too small for them and checks that they fail with the
 * right message and leave nothing half-made. EXPECT_EXIT runs RunInChild in the child, which
 * mounts the small disk, puts files on it and reports through its exit code: 0 when all checks
 * hold, the number of the first failed check, or 90 when the mount fails.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstdlib>

#include "model/storage/project_assets.h"
#include "model/storage/project_history.h"
#include "model/storage/storage_test_folder.h"

namespace fs = std::filesystem;

namespace {

// Each case runs in a child process with its own mount namespace, where a 1 MiB tmpfs holds the
// project folder, so a copy or write really runs out of space.
class DiskFull : public StorageTestFolder {
protected:
    void SetUp() override {
        StorageTestFolder::SetUp();
        // Tries the same step in a throwaway process first, so a machine that does not permit it
        // skips the tests instead of failing them with code 90.
        if (std::system("unshare -m true >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "no permission for a private mount namespace";
        }
        small_disk_ = root() / "small";
        fs::create_directories(small_disk_);
    }

    // In the child: mounts the small tmpfs over small_disk_.
    void MountSmallDisk() const {
        // The mounts are made private before the tmpfs is added; with shared propagation it would
        // also appear in the parent's namespace.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", small_disk_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            std::_Exit(90);
        }
    }

    static void Check(bool condition, int code) {
        // A gtest failure recorded in the child would not reach the parent, so the exit code says
        // which check failed.
        if (!condition) std::_Exit(code);
    }

    fs::path small_disk_;
};

struct CopyCase {
    std::uintmax_t project_bytes;
    std::uintmax_t asset_bytes;
    const char* message;
};

class DiskFullHistory : public DiskFull {
protected:
    void RunInChild(const CopyCase& c) const {
        MountSmallDisk();
        const fs::path project = small_disk_ / "line1.hmi";
        WriteText(project, std::string(c.project_bytes, 'p'));
        if (c.asset_bytes > 0) {
            WriteText(small_disk_ / "line1.assets" / "a.png", std::string(c.asset_bytes, 'a'));
        }
        std::string message;
        Check(!CreateProjectHistoryVersion(project, 10, message), 1);
        Check(message == c.message, 2);
        Check(!fs::exists(small_disk_ / "line1.history"), 3);
        Check(ReadText(project) == std::string(c.project_bytes, 'p'), 4);
        std::_Exit(0);
    }
};

TEST_F(DiskFullHistory, FailedCopyLeavesNoHalfVersion) {
    // In the first case 600 KiB and its copy need 1200 of the 1024 KiB, so the project copy fails.
    // In the second, 600 KiB are in use and the project copy makes it 800, so the 400 KiB asset no
    // longer fits.
    for (const CopyCase c : {CopyCase{600 * 1024, 0, "工程文件无法复制到历史版本"},
                             CopyCase{200 * 1024, 400 * 1024, "工程资源无法复制到历史版本"}}) {
        EXPECT_EXIT(RunInChild(c), ::testing::ExitedWithCode(0), "") << c.message;
    }
}

class DiskFullAssets : public DiskFull {
protected:
    void RunInChild() const {
        MountSmallDisk();
        std::unordered_map<std::string, std::string> rewrites;
        std::string message;
        Check(!SyncProjectAssets({(root() / "big.png").string()}, root(), small_disk_ / "line1.hmi", rewrites, message),
              1);
        Check(message == "图片资源写入失败", 2);
        // The picture folder this save made for it goes with the picture.
        Check(!fs::exists(small_disk_ / "line1.assets"), 3);
        std::_Exit(0);
    }
};

TEST_F(DiskFullAssets, FailedAssetWriteLeavesNoPartFileNorTheFolderMadeForIt) {
    // The source lies outside the small disk, so reading it works and only the write of its 2 MiB
    // fails.
    WriteText(root() / "big.png", std::string(2 * 1024 * 1024, 'i'));
    EXPECT_EXIT(RunInChild(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
