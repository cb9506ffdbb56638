#include "shell/entry/unsaved_copy_notice.h"

#include <gtest/gtest.h>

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

}  // namespace
