/*
 * Checks the file operations that put finished content in place: replacing a file, moving without
 * replacing, creating only new names, probing a folder and spotting links in a path. Each test
 * works in its own scratch folder and looks at the returned result and at what is left on disk,
 * since a refused operation must leave the old content intact. The last test makes folder syncs
 * fail through FailingFolderSync, to separate a commit that failed from one that stands with a
 * warning.
 */
#include "platform/file_commit.h"
#include "platform/error_text.h"
#include "platform/new_file.h"
#include "platform/reparse_points.h"
#include "platform/write_probe.h"

#include "failing_folder_sync.h"
#include "support/file_text.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace hmi::platform;

namespace {

// Counts direct entries only, hidden names included, so a leftover temporary shows up whatever it
// is called.
std::size_t EntryCount(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(WriteFileReplacing, ReplacesTheWholeFileAndLeavesNoTemporary) {
    ScratchFolder scratch;
    const fs::path target = scratch / "project.hmi";
    // Longer than the new text on purpose: writing over it in place without truncating would leave
    // a tail behind "new".
    WriteText(target, "old content that is longer than the new one");
    std::string error;
    ASSERT_TRUE(WriteFileReplacing(target, "new", error)) << error;
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(EntryCount(scratch.path()), 1u);
}

TEST(WriteFileReplacing, FailedWriteKeepsTheOldFileWhole) {
    ScratchFolder scratch;
    const fs::path target = scratch / "settings.ini";
    WriteText(target, "[Project]\nLast=a\n");
    // A temporary file cannot be created in a folder that does not exist.
    std::string error;
    EXPECT_FALSE(WriteFileReplacing(scratch / "missing" / "settings.ini", "x", error));
    EXPECT_FALSE(error.empty());

    // The target is a folder: the temporary is written, but the move fails and is cleaned up.
    const fs::path folder_target = scratch / "folder";
    fs::create_directory(folder_target);
    WriteText(folder_target / "inside", "kept");
    // Cleared so that the next check proves this failure set its own message.
    error.clear();
    EXPECT_FALSE(WriteFileReplacing(folder_target, "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadText(folder_target / "inside"), "kept");
    EXPECT_EQ(ReadText(target), "[Project]\nLast=a\n");
    // The two are settings.ini and folder; "inside" lies a level deeper and is not counted.
    EXPECT_EQ(EntryCount(scratch.path()), 2u) << "no temporary file may be left behind";
}

TEST(CommitWithoutReplacing, RefusesAnExistingFileFolderOrLink) {
    ScratchFolder scratch;
    // The source is a folder because a plain POSIX rename would silently put it in place of an
    // empty folder, one of the cases below.
    const fs::path source = scratch / "built";
    fs::create_directory(source);
    WriteText(source / "data", "new");

    struct Case {
        const char* name;
        void (*make)(const fs::path&);
    };
    // The dangling link is there because fs::exists follows links and would call that name free,
    // although it is taken.
    const Case cases[] = {
        {"file", [](const fs::path& p) { WriteText(p, "old"); }},
        {"empty folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"dangling link", [](const fs::path& p) { fs::create_symlink("/nonexistent", p); }},
    };
    // The same source serves each round, so a refusal that moved or damaged it would also break
    // the rounds after it.
    for (const Case& c : cases) {
        const fs::path target = scratch / (std::string("target-") + c.name);
        c.make(target);
        std::string error;
        EXPECT_FALSE(CommitWithoutReplacing(source, target, error)) << c.name;
        EXPECT_EQ(error, ErrorText(EEXIST)) << c.name;
        EXPECT_TRUE(fs::exists(source / "data")) << c.name;
    }
    // Pins the wording itself, since the loop only compares one ErrorText result with another.
    EXPECT_EQ(ErrorText(EEXIST), "File exists");
    EXPECT_EQ(ReadText(scratch / "target-file"), "old");
    EXPECT_TRUE(fs::is_empty(scratch / "target-empty folder"));

    std::string error;
    ASSERT_TRUE(CommitWithoutReplacing(source, scratch / "free", error)) << error;
    EXPECT_EQ(ReadText(scratch / "free" / "data"), "new");
    EXPECT_FALSE(fs::exists(source));
}

TEST(CommitReplacing, MovesAFinishedFileOverTheTarget) {
    ScratchFolder scratch;
    WriteText(scratch / "part", "finished");
    WriteText(scratch / "target", "old");
    std::string error;
    ASSERT_TRUE(CommitReplacing(scratch / "part", scratch / "target", error)) << error;
    EXPECT_EQ(ReadText(scratch / "target"), "finished");
    EXPECT_FALSE(fs::exists(scratch / "part"));
    // The first commit used up "part", so this one has no source; it must fail without touching
    // the target.
    EXPECT_FALSE(CommitReplacing(scratch / "part", scratch / "target", error));
    EXPECT_EQ(ReadText(scratch / "target"), "finished");
}

TEST(NewFile, CreatesOnlyFreeNamesAndNeverFollowsALink) {
    ScratchFolder scratch;
    WriteText(scratch / "victim", "untouched");
    fs::create_symlink(scratch / "victim", scratch / "link");
    WriteText(scratch / "existing", "untouched");

    // One object is used throughout, which also shows that a refused Create does not stop a later
    // one from succeeding.
    NewFile file;
    EXPECT_FALSE(file.Create(scratch / "link"));
    EXPECT_EQ(file.error(), EEXIST);
    EXPECT_FALSE(file.Create(scratch / "existing"));
    EXPECT_EQ(ReadText(scratch / "victim"), "untouched");
    EXPECT_EQ(ReadText(scratch / "existing"), "untouched");

    ASSERT_TRUE(file.Create(scratch / "fresh"));
    ASSERT_TRUE(file.Write("abc", 3));
    ASSERT_TRUE(file.Sync());
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadText(scratch / "fresh"), "abc");
    // After Close there is no file to write to, so Write must report failure.
    EXPECT_FALSE(file.Write("x", 1));
}

TEST(ProbeCreateFile, LeavesNothingBehindAndRefusesTakenNames) {
    ScratchFolder scratch;
    EXPECT_TRUE(ProbeCreateFile(scratch / ".probe"));
    EXPECT_TRUE(fs::is_empty(scratch.path()));
    WriteText(scratch / ".taken", "");
    // A probe has to remove only what it created itself; the taken file must still exist
    // afterwards.
    EXPECT_FALSE(ProbeCreateFile(scratch / ".taken"));
    EXPECT_TRUE(fs::exists(scratch / ".taken"));
    EXPECT_FALSE(ProbeCreateFile(scratch / "missing" / ".probe"));
}

TEST(PathFreeOfReparsePoints, RefusesALinkAnywhereAlongThePath) {
    ScratchFolder scratch;
    fs::create_directories(scratch / "real" / "logs");
    fs::create_directory_symlink(scratch / "real", scratch / "alias");

    EXPECT_TRUE(PathFreeOfReparsePoints(scratch / "real" / "logs"));
    // Parts that do not exist yet are no reason to refuse, so a path can be checked before its
    // folders are made.
    EXPECT_TRUE(PathFreeOfReparsePoints(scratch / "real" / "not-yet" / "deeper"));
    EXPECT_FALSE(PathFreeOfReparsePoints(scratch / "alias"));
    EXPECT_FALSE(PathFreeOfReparsePoints(scratch / "alias" / "logs"));
    // Shortening this path as text would give "real" and hide the link; it must be refused because
    // the way there passes through alias.
    EXPECT_FALSE(PathFreeOfReparsePoints(scratch / "alias" / ".." / "real"));
    EXPECT_FALSE(PathFreeOfReparsePoints(scratch / "alias" / "missing" / "file.log"));
}

TEST(FileCommits, AFolderSyncFailingAfterTheMoveIsReportedButTheCommitStands) {
    ScratchFolder scratch;
    const fs::path target = scratch / "project.hmi";
    WriteText(target, "old");
    WriteText(scratch / "finished.part", "moved over");
    WriteText(scratch / "asset.part", "new name");
    const std::string expected = "folder not forced to disk: " + ErrorText(EIO);

    // Created after the setup and alive to the end of the test, so the three commits below all
    // meet the failing sync.
    FailingFolderSync failing;
    std::string error;
    // True together with a filled error means the new content is in place but its folder entry was
    // not confirmed on disk. Callers cannot take a non-empty error alone as failure.
    EXPECT_TRUE(WriteFileReplacing(target, "new", error));
    EXPECT_EQ(error, expected);
    EXPECT_EQ(ReadText(target), "new");

    error.clear();
    EXPECT_TRUE(CommitReplacing(scratch / "finished.part", target, error));
    EXPECT_EQ(error, expected);
    EXPECT_EQ(ReadText(target), "moved over");

    error.clear();
    EXPECT_TRUE(CommitWithoutReplacing(scratch / "asset.part", scratch / "asset.png", error));
    EXPECT_EQ(error, expected);
    EXPECT_EQ(ReadText(scratch / "asset.png"), "new name");
    // Only project.hmi and asset.png remain: both .part files were moved, not copied.
    EXPECT_EQ(EntryCount(scratch.path()), 2u);
}
