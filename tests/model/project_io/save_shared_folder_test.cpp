#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "model/project_io/project_file_test_support.h"
#include "support/as_nobody.h"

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

}  // namespace
