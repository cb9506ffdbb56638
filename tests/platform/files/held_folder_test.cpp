#include "platform/held_folder.h"

#include <sys/stat.h>

#include <fstream>

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace hmi::platform;

namespace {

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Modes are set on what the tree holds itself: never on a link's target, never on a file that has
// a second name (it may be one outside, linked in).
TEST(HeldFolder, TreeModesReachNothingOutside) {
    ScratchFolder scratch;
    const fs::path outside = scratch / "outside.txt";
    WriteText(outside, "x");
    ::chmod(outside.c_str(), 0640);
    const fs::path tree = scratch / "tree";
    fs::create_directories(tree / "sub");
    WriteText(tree / "sub" / "own.txt", "y");
    fs::create_symlink(outside, tree / "link");
    fs::create_hard_link(outside, tree / "sub" / "second-name");
    const HeldFolder held = HeldFolder::Open(tree);
    ASSERT_TRUE(held.IsOpen());
    EXPECT_TRUE(held.SetTreeModes(0700, 0600));
    EXPECT_EQ(ModeOf(tree / "sub" / "own.txt"), 0600u);
    EXPECT_EQ(ModeOf(tree / "sub"), 0700u);
    EXPECT_EQ(ModeOf(outside), 0640u);
}

// A made file or folder goes only while its name still leads to it; one renamed aside in the held
// folder is found and removed by what it is.
TEST(HeldFolder, RemovesOnlyWhatItMade) {
    ScratchFolder scratch;
    const HeldFolder held = HeldFolder::Open(scratch.path());
    {
        MadeFile file;
        ASSERT_TRUE(file.Create(held, "made.tmp"));
        fs::rename(scratch / "made.tmp", scratch / "aside.tmp");
        WriteText(scratch / "made.tmp", "theirs");
    }
    EXPECT_EQ(ReadText(scratch / "made.tmp"), "theirs");
    EXPECT_TRUE(fs::exists(scratch / "aside.tmp"));
    {
        MadeFolder folder;
        ASSERT_TRUE(folder.Create(held, "staging", 0700));
        WriteText(folder.folder().PathOf("inside"), "z");
        fs::rename(scratch / "staging", scratch / "moved");
        fs::create_directory(scratch / "staging");
    }
    EXPECT_FALSE(fs::exists(scratch / "moved"));
    EXPECT_TRUE(fs::is_directory(scratch / "staging"));
    // A folder of the name that is not new and empty is not taken for the one made.
    WriteText(scratch / "staging" / "kept", "k");
    EXPECT_FALSE(held.CreateFolder("staging", 0700).IsOpen());
    EXPECT_TRUE(fs::exists(scratch / "staging" / "kept"));
}

}  // namespace
