#include "launcher/runtime_snapshots.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class RuntimeSnapshots : public ::testing::Test {
protected:
    fs::path Source(const std::string& name) {
        const fs::path source = folder.path() / "src" / name;
        fs::create_directories(source.parent_path());
        std::ofstream(source) << "{\"project\":1}";
        return source;
    }
    fs::path Data() const { return folder.path() / "data"; }
    fs::path Root() const { return Data() / "runtime-snapshots"; }
    std::size_t SnapshotCount() const {
        if (!fs::exists(Root())) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(Root()), fs::directory_iterator()));
    }
    std::string Refusal(const fs::path& source) {
        fs::path project;
        std::string reason;
        EXPECT_FALSE(CreateRuntimeSnapshot(source, Data(), project, reason));
        EXPECT_TRUE(project.empty());
        EXPECT_EQ(SnapshotCount(), 0u);
        return reason;
    }
    fs::path Snapshot(const fs::path& source) {
        fs::path project;
        std::string reason;
        EXPECT_TRUE(CreateRuntimeSnapshot(source, Data(), project, reason)) << reason;
        return project;
    }

    TempFolder folder{"launcher-snapshots"};
};

// The copied file's references name the source's assets folder, so the copy keeps that name.
TEST_F(RuntimeSnapshots, ProjectIsCopiedUnderItsSnapshotNameAndAssetsUnderTheirOwn) {
    const fs::path plain = Source("Plant.hmi");
    const fs::path plain_copy = Snapshot(plain);
    EXPECT_EQ(plain_copy.filename(), "project.hmi");
    EXPECT_FALSE(fs::exists(plain_copy.parent_path() / "Plant.assets"));

    const fs::path json = Source("Plant.HMI.Json");
    fs::create_directory(folder.path() / "src" / "Plant.HMI.assets");
    std::ofstream(folder.path() / "src" / "Plant.HMI.assets" / "a.png") << "png";
    const fs::path json_copy = Snapshot(json);
    EXPECT_EQ(json_copy.filename(), "project.hmi.json");
    EXPECT_FALSE(fs::exists(json_copy.parent_path() / "project.hmi.assets"));
    std::ifstream copied(json_copy.parent_path() / "Plant.HMI.assets" / "a.png");
    std::string content;
    copied >> content;
    EXPECT_EQ(content, "png");
    EXPECT_NE(plain_copy.parent_path(), json_copy.parent_path());
    EXPECT_EQ(plain_copy.parent_path().filename().string().rfind("snapshot-", 0), 0u);
}

// Another user who can write the data folder puts links where the snapshots and the history
// folders go, pointing at a folder of the user's own: the snapshot is refused and nothing there is
// written.
TEST_F(RuntimeSnapshots, LinksPlantedInTheDataFolderAreNeverFollowed) {
    const fs::path source = Source("Line.hmi");
    const fs::path own = folder.path() / "own";
    fs::create_directories(own);
    fs::create_directories(Data());
    fs::create_directory_symlink(own, Root());
    fs::path project;
    std::string reason;
    EXPECT_FALSE(CreateRuntimeSnapshot(source, Data(), project, reason));
    EXPECT_EQ(reason, "无法创建本地运行快照目录。");
    fs::remove(Root());
    fs::create_directory_symlink(own, Data() / "runtime-history");
    EXPECT_EQ(Refusal(source), "本地运行历史目录无效或为链接，未创建运行快照。");
    EXPECT_TRUE(fs::is_empty(own));
}

TEST_F(RuntimeSnapshots, RefusedAssetsLeaveNoSnapshotFolder) {
    const fs::path source = Source("Line.hmi");
    const fs::path assets = folder.path() / "src" / "Line.assets";
    fs::create_directories(assets / "sub");
    EXPECT_EQ(Refusal(source), "工程资源目录包含非普通文件，未创建运行快照。");
    fs::remove(assets / "sub");

    fs::create_symlink(folder.path() / "elsewhere", assets / "link.png");
    EXPECT_EQ(Refusal(source), "工程资源目录包含非普通文件，未创建运行快照。");
    fs::remove(assets / "link.png");

    for (int i = 0; i < 257; ++i) std::ofstream(assets / (std::to_string(i) + ".bin")) << i;
    EXPECT_EQ(Refusal(source), "工程资源数量或大小超过运行快照上限。");
    fs::remove(assets / "256.bin");
    const fs::path copy = Snapshot(source);
    EXPECT_EQ(std::distance(fs::directory_iterator(copy.parent_path() / "Line.assets"), fs::directory_iterator()), 256);

    fs::remove_all(assets);
    fs::create_directory_symlink(folder.path() / "src", assets);
    fs::remove_all(Root());
    EXPECT_EQ(Refusal(source), "工程资源目录无效或为链接，未创建运行快照。");
}

// While snapshots are made, a picture is exchanged again and again for a link to a private file:
// no snapshot holds the private bytes, and one refused says why.
TEST_F(RuntimeSnapshots, PictureExchangedForALinkAfterTheListingIsNeverCopiedThrough) {
    const fs::path source = Source("Line.hmi");
    const fs::path assets = folder.path() / "src" / "Line.assets";
    fs::create_directory(assets);
    std::ofstream(assets / "x.png") << "picture";
    std::ofstream(folder.path() / "secret.key") << "private";
    fs::permissions(folder.path() / "secret.key", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(folder.path() / "secret.key", folder.path() / "link");
    std::atomic<bool> done{false};
    std::thread exchanger([&] {
        while (!done)
            ::renameat2(AT_FDCWD, (folder.path() / "link").c_str(), AT_FDCWD, (assets / "x.png").c_str(),
                        RENAME_EXCHANGE);
    });
    std::vector<fs::path> made;
    for (int run = 0; run < 100; ++run) {
        fs::path project;
        std::string reason;
        if (CreateRuntimeSnapshot(source, Data(), project, reason))
            made.push_back(project.parent_path() / "Line.assets" / "x.png");
        else
            EXPECT_EQ(reason, "工程资源目录包含非普通文件，未创建运行快照。");
    }
    done = true;
    exchanger.join();
    for (const fs::path& copy : made) {
        std::ifstream read(copy);
        std::string content;
        read >> content;
        EXPECT_EQ(content, "picture") << copy;
    }
}

// The data folder may be one a group shares (setgid): its bit handed down to the folders made
// there is no reason to refuse them.
TEST_F(RuntimeSnapshots, SnapshotsAreMadeInAGroupDataFolder) {
    fs::create_directories(Data());
    ASSERT_EQ(::chmod(Data().c_str(), 02775), 0);
    const fs::path source = Source("Line.hmi");
    fs::create_directory(folder.path() / "src" / "Line.assets");
    std::ofstream(folder.path() / "src" / "Line.assets" / "a.png") << "png";
    const fs::path project = Snapshot(source);
    ASSERT_FALSE(project.empty());
    EXPECT_TRUE(fs::is_regular_file(project.parent_path() / "Line.assets" / "a.png"));
}

// A second user who owns the folders the snapshots or their histories go to: refused.
TEST_F(RuntimeSnapshots, FoldersOfASecondUserInTheDataFolderAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a second user";
    const fs::path source = Source("Line.hmi");
    for (const fs::path& theirs : {Root(), Data() / "runtime-history"}) {
        fs::remove_all(Data());
        fs::create_directories(theirs);
        ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
        fs::path project;
        std::string reason;
        EXPECT_FALSE(CreateRuntimeSnapshot(source, Data(), project, reason)) << theirs;
        EXPECT_TRUE(fs::is_empty(theirs)) << theirs;
    }
}

TEST_F(RuntimeSnapshots, AssetSizeLimitsAreInclusive) {
    const fs::path source = Source("Line.hmi");
    const fs::path assets = folder.path() / "src" / "Line.assets";
    fs::create_directory(assets);
    fs::resize_file((std::ofstream(assets / "big.bin"), assets / "big.bin"), kMaxSnapshotAssetBytes);
    EXPECT_FALSE(Snapshot(source).empty());
    fs::remove_all(Root());
    fs::resize_file(assets / "big.bin", kMaxSnapshotAssetBytes + 1);
    EXPECT_EQ(Refusal(source), "工程资源数量或大小超过运行快照上限。");
    fs::resize_file(assets / "big.bin", kMaxSnapshotAssetBytes);
    for (int i = 0; i < 7; ++i) {
        const fs::path file = assets / ("more" + std::to_string(i) + ".bin");
        std::ofstream{file};
        fs::resize_file(file, kMaxSnapshotAssetBytes);
    }
    EXPECT_FALSE(Snapshot(source).empty());
    fs::remove_all(Root());
    std::ofstream(assets / "one-more.bin") << "x";
    EXPECT_EQ(Refusal(source), "工程资源数量或大小超过运行快照上限。");
}

TEST_F(RuntimeSnapshots, HistoryOfASourceOutlivesEveryPrunedSnapshot) {
    const fs::path line1 = Source("line1.hmi");
    const fs::path first = Snapshot(line1);
    std::ofstream(first.parent_path() / "alarm_history" / "project.hmi.sqlite") << "alarms";
    for (int i = 0; i < 13; ++i) {
        PruneRuntimeSnapshots(Data());
        Snapshot(Source("other" + std::to_string(i) + ".hmi"));
    }
    PruneRuntimeSnapshots(Data());
    EXPECT_FALSE(fs::exists(first.parent_path()));
    const fs::path later = Snapshot(line1);
    std::ifstream kept(later.parent_path() / "alarm_history" / "project.hmi.sqlite");
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "alarms");
    EXPECT_TRUE(fs::exists(later.parent_path() / "action_history"));
    EXPECT_TRUE(fs::exists(later.parent_path() / "trend_history"));
    const fs::path other = Snapshot(Source("line2.hmi"));
    EXPECT_FALSE(fs::exists(other.parent_path() / "alarm_history" / "project.hmi.sqlite"));
}

TEST_F(RuntimeSnapshots, PruningKeepsTheTwelveNewestAndTheOneARuntimeHolds) {
    fs::create_directories(Root());
    const auto now = fs::file_time_type::clock::now();
    for (int i = 0; i < 14; ++i) {
        const fs::path snapshot = Root() / ("snapshot-" + std::to_string(i));
        fs::create_directory(snapshot);
        std::ofstream{SnapshotInUseFile(snapshot)};
        fs::last_write_time(snapshot, now - std::chrono::hours(100 - i));
    }
    std::ofstream(Root() / "snapshot-file");
    fs::create_directory(Root() / "Snapshot-1");
    fs::create_directory(folder.path() / "target");
    fs::create_directory_symlink(folder.path() / "target", Root() / "snapshot-link");
    fs::last_write_time(Root() / "Snapshot-1", now - std::chrono::hours(500));

    const int held = ::open(SnapshotInUseFile(Root() / "snapshot-0").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    PruneRuntimeSnapshots(Data());
    ::close(held);

    EXPECT_TRUE(fs::exists(Root() / "snapshot-0"));
    EXPECT_FALSE(fs::exists(Root() / "snapshot-1"));
    for (int i = 2; i < 14; ++i) EXPECT_TRUE(fs::exists(Root() / ("snapshot-" + std::to_string(i))));
    EXPECT_TRUE(fs::exists(Root() / "snapshot-file"));
    EXPECT_TRUE(fs::exists(Root() / "Snapshot-1"));
    EXPECT_TRUE(fs::exists(folder.path() / "target"));

    PruneRuntimeSnapshots(Data());
    EXPECT_FALSE(fs::exists(Root() / "snapshot-0"));
    PruneRuntimeSnapshots(folder.path() / "missing");
}

}  // namespace
