#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "model/project_io/project_file_test_support.h"
#include "support/as_nobody.h"
#include "support/without_proc.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).generic_string());
    return names;
}

// Another user who can write the project's folder puts links where the save keeps its pictures
// and its versions, pointing at a folder of the user's own: the save refuses with its reason, and
// nothing in that folder is written, changed or removed.
void SaveBesideLinkedSideFolders(const fs::path& folder) {
    const fs::path shared = folder / "shared";
    const fs::path own = folder / "own";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all);
    fs::create_directory(own);
    fs::permissions(own, fs::perms::all);
    WriteText(own / "kept.txt", "kept");
    const fs::path file = shared / "p.hmi";
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    ASSERT_EQ(SaveTo(*hmi, file), "");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    WriteText(folder / "logo.png", "logo image bytes");
    ASSERT_FALSE(hmi->widgets.empty());
    hmi->widgets.front().type = kHmiWidgetImage;
    hmi->widgets.front().image_path = (folder / "logo.png").string();

    fs::create_directory_symlink(own, shared / "p.assets");
    EXPECT_EQ(SaveTo(*hmi, file), "工程图片目录是链接或不是文件夹，未保存");
    fs::remove(shared / "p.assets");
    fs::create_directory_symlink(own, shared / "p.history");
    EXPECT_EQ(SaveTo(*hmi, file, true), "工程历史版本创建失败，原工程未改动：历史目录不可创建");

    EXPECT_EQ(NamesIn(own), std::set<std::string>{"kept.txt"});
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::all);
    EXPECT_EQ(NamesIn(shared), (std::set<std::string>{"p.hmi", "p.history"}));
    EXPECT_TRUE(fs::is_symlink(shared / "p.history"));
}

TEST(SaveInSharedFolder, LinksInPlaceOfTheSideFoldersAreNeverFollowed) {
    ScratchFolder folder;
    SaveBesideLinkedSideFolders(folder.path());
}

TEST(SaveInSharedFolder, LinksInPlaceOfTheSideFoldersAreNeverFollowedByAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    ScratchFolder folder;
    RunAsNobody(folder.path(), "SaveInSharedFolder.DISABLED_AsNobody");
}

TEST(SaveInSharedFolder, DISABLED_AsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    SaveBesideLinkedSideFolders(NobodyFolder());
}

// A second user who owns the folder named like a side folder, in a folder both may write (sticky,
// as the system's temporary folder, or a group folder with its setgid bit): the folder is theirs,
// so the save refuses it with its reason and writes, narrows and removes nothing in it.
constexpr const char* kSharedKinds[] = {"sticky", "group"};

void PlantTheirSideFolders(const fs::path& folder, uid_t second_user) {
    for (const char* kind : kSharedKinds) {
        for (const char* side : {"history", "assets"}) {
            const fs::path shared = folder / (std::string(kind) + "-" + side);
            fs::create_directory(shared);
            ASSERT_EQ(::chown(shared.c_str(), 0, kNobody), 0);
            ASSERT_EQ(::chmod(shared.c_str(), std::string(kind) == "sticky" ? 01777 : 02775), 0);
            const fs::path theirs = shared / (std::string("p.") + side);
            fs::create_directory(theirs);
            WriteText(theirs / "theirs.txt", "theirs");
            ASSERT_EQ(::chown(theirs.c_str(), second_user, second_user), 0);
            ASSERT_EQ(::chown((theirs / "theirs.txt").c_str(), second_user, second_user), 0);
            ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
        }
    }
}

void SaveBesideTheirSideFolders(const fs::path& folder) {
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    for (const char* kind : kSharedKinds) {
        SCOPED_TRACE(kind);
        const fs::path with_history = folder / (std::string(kind) + "-history");
        ASSERT_EQ(SaveTo(*hmi, with_history / "p.hmi"), "");
        ASSERT_EQ(::chmod((with_history / "p.hmi").c_str(), 0600), 0);
        EXPECT_EQ(SaveTo(*hmi, with_history / "p.hmi", true), "工程历史版本创建失败，原工程未改动：历史目录不可创建");
        const fs::path with_assets = folder / (std::string(kind) + "-assets");
        EXPECT_EQ(SaveTo(*hmi, with_assets / "p.hmi"), "工程图片目录属于其他用户或他人可写，未保存");
        for (const fs::path& theirs : {with_history / "p.history", with_assets / "p.assets"}) {
            EXPECT_EQ(NamesIn(theirs), std::set<std::string>{"theirs.txt"}) << theirs;
            EXPECT_EQ(fs::status(theirs).permissions(), fs::perms::all) << theirs;
        }
        EXPECT_EQ(NamesIn(with_history), (std::set<std::string>{"p.hmi", "p.history", "p.history/theirs.txt"}));
        EXPECT_EQ(fs::status(with_history / "p.hmi").permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(NamesIn(with_assets), (std::set<std::string>{"p.assets", "p.assets/theirs.txt"}));
    }
}

TEST(SaveInSharedFolder, SideFoldersOfASecondUserAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a second user";
    ScratchFolder folder;
    PlantTheirSideFolders(folder.path(), 4242);
    SaveBesideTheirSideFolders(folder.path());
}

TEST(SaveInSharedFolder, SideFoldersOfASecondUserAreRefusedToAnUnprivilegedUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a test as another user";
    ScratchFolder folder;
    PlantTheirSideFolders(folder.path(), 0);
    RunAsNobody(folder.path(), "SaveInSharedFolder.DISABLED_BesideTheirsAsNobody");
}

TEST(SaveInSharedFolder, DISABLED_BesideTheirsAsNobody) {
    ASSERT_NE(NobodyFolder(), nullptr);
    SaveBesideTheirSideFolders(NobodyFolder());
}

// Side folders this save makes in a shared folder are its own and no one else may write them.
TEST(SaveInSharedFolder, SideFoldersMadeInAGroupFolderAreClosedToOthers) {
    ScratchFolder folder;
    const fs::path group = folder / "group";
    fs::create_directory(group);
    ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
    WriteText(folder / "logo.png", "logo image bytes");
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    hmi->widgets.front().type = kHmiWidgetImage;
    hmi->widgets.front().image_path = (folder / "logo.png").string();
    const mode_t umask_before = ::umask(002);
    EXPECT_EQ(SaveTo(*hmi, group / "p.hmi"), "");
    // A project the group may write: its versions and pictures stay the saving user's to change.
    ASSERT_EQ(::chmod((group / "p.hmi").c_str(), 0664), 0);
    fs::remove_all(group / "p.assets");
    EXPECT_EQ(SaveTo(*hmi, group / "p.hmi", true), "");
    EXPECT_EQ(SaveTo(*hmi, group / "p.hmi", true), "");
    ::umask(umask_before);
    for (const char* side : {"p.history", "p.assets"}) {
        const fs::perms mode = fs::status(group / side).permissions();
        EXPECT_EQ(mode & (fs::perms::group_write | fs::perms::others_write), fs::perms::none) << side;
    }
}

// On a system without /proc a save neither skips its backup nor opens a file restricted to its
// owner, and one with pictures is refused with the reason.
void SaveWithoutProc(const fs::path& folder) {
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    const fs::path file = folder / "p.hmi";
    ASSERT_EQ(SaveTo(*hmi, file), "");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(SaveTo(*hmi, file, true), "");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const std::set<std::string> versions = NamesIn(folder / "p.history");
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions.count(*versions.begin() + "/p.hmi"), 1u);

    WriteText(folder / "logo.png", "logo image bytes");
    hmi->widgets.front().type = kHmiWidgetImage;
    hmi->widgets.front().image_path = (folder / "logo.png").string();
    EXPECT_EQ(SaveTo(*hmi, file), "组态未保存，原文件未改动：系统未提供/proc，无法经已核对的目录写入图片资源");
}

TEST(SaveWithoutProc, KeepsItsBackupAndTheFilesMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can hide /proc";
    ScratchFolder folder;
    RunWithoutProc([&] { SaveWithoutProc(folder.path()); });
}

}  // namespace
