#include "shell/entry/unsaved_copy_notice.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Copies are told once: those written after the last told time, with where each is; other files
// in the folder are no copies, and a data folder without the folder has none.
TEST(UnsavedCopyNotice, CopiesWrittenSinceTheLastToldAreToldWithWhereTheyAre) {
    TempFolder data("unsaved-notice");
    EXPECT_TRUE(FindUnsavedCopies(data.path(), 0).copies.empty());
    EXPECT_EQ(UnsavedCopiesNotice({}), "");
    fs::create_directories(data.path() / "unsaved-projects");
    const fs::path first = data.path() / "unsaved-projects" / "line-未保存-20261214-101010.hmi";
    const fs::path second = data.path() / "unsaved-projects" / "未命名-未保存-20261214-111111.hmi.json";
    std::ofstream(first) << "{}";
    std::ofstream(second) << "{}";
    std::ofstream(data.path() / "unsaved-projects" / "notes.txt") << "x";
    fs::last_write_time(first, fs::last_write_time(second) - std::chrono::hours(1));

    const UnsavedCopies all = FindUnsavedCopies(data.path(), 0);
    ASSERT_EQ(all.copies, (std::vector<fs::path>{first, second}));
    const std::string notice = UnsavedCopiesNotice(all.copies);
    EXPECT_NE(notice.find("\n" + first.string() + "\n" + second.string() + "\n"), std::string::npos) << notice;
    EXPECT_NE(notice.find("询问保存到哪里"), std::string::npos) << notice;

    EXPECT_TRUE(FindUnsavedCopies(data.path(), all.newest).copies.empty()) << "told once";
    const UnsavedCopies newer = FindUnsavedCopies(data.path(), all.newest - 60);
    EXPECT_EQ(newer.copies, std::vector<fs::path>{second});
    EXPECT_EQ(newer.newest, all.newest);
}

// A copy is offered as the user's own only when it is: another user's file, a link, or anything in a
// folder others may write is passed over, so no one else can choose what the user opens next.
TEST(UnsavedCopyNotice, OnlyTheUsersOwnCopiesInAFolderOnlyTheUserChangesAreOffered) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempFolder data("unsaved-notice");
    const fs::path folder = data.path() / "unsaved-projects";
    fs::create_directories(folder);
    const fs::path own = folder / "line-未保存-20261214-101010.hmi";
    const fs::path theirs = folder / "line-未保存-20261214-121212.hmi";
    std::ofstream(own) << "{}";
    std::ofstream(theirs) << "{}";
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    fs::create_symlink(own, folder / "link-未保存-20261214-131313.hmi");
    EXPECT_EQ(FindUnsavedCopies(data.path(), 0).copies, std::vector<fs::path>{own});
    for (const mode_t open_to_others : {0775, 01777}) {
        ASSERT_EQ(::chmod(folder.c_str(), open_to_others), 0);
        EXPECT_TRUE(FindUnsavedCopies(data.path(), 0).copies.empty()) << open_to_others;
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
    EXPECT_TRUE(FindUnsavedCopies(data.path(), 0).copies.empty()) << "another user's folder";
}

}  // namespace
