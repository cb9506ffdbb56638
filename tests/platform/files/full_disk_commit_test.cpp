/*
 * Checks that replacing a file and writing an ini value keep the old content when the disk runs
 * full. The outer test needs root and has RunOnFullDisk start the DISABLED_ test on a small file
 * system; the prefix keeps GoogleTest from running that one in an ordinary pass.
 */
#include "platform/error_text.h"
#include "platform/file_commit.h"
#include "platform/ini_store.h"

#include "support/file_text.h"
#include "support/full_disk_child.h"
#include "support/scratch_folder.h"

#include <unistd.h>
#include <cerrno>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace hmi::platform;

// Runs only inside a private mount namespace on a 64 KiB file system, started by the test below.
TEST(DISABLED_FullDiskCommitChild, FailedWritesKeepTheOldFilesWhole) {
    const char* folder_text = FullDiskFolder();
    // Stops the test when no folder was handed over, before a path is built from a null pointer.
    ASSERT_NE(folder_text, nullptr);
    const fs::path folder(folder_text);
    const fs::path target = folder / "project.hmi";
    const std::string old_content(1000, 'o');
    std::string error;
    ASSERT_TRUE(WriteFileReplacing(target, old_content, error)) << error;
    ASSERT_TRUE(WriteIniString(folder / "hmi_settings.ini", "Project", "Last", "/a.hmi"));

    // 200 * 1024 is 204800 bytes against a 65536-byte file system, so this write cannot fit even
    // with the filler absent.
    EXPECT_FALSE(WriteFileReplacing(target, std::string(200 * 1024, 'n'), error));
    EXPECT_EQ(error, ErrorText(ENOSPC));
    EXPECT_EQ(ReadText(target), old_content);

    // Fill what is left, then an ini write cannot even make its temporary file whole.
    WriteText(folder / "filler", std::string(200 * 1024, 'f'));
    EXPECT_FALSE(WriteIniString(folder / "hmi_settings.ini", "Project", "Recent0", std::string(8000, 'r')));
    // The default is empty, so "/a.hmi" can only come from the file that survived.
    EXPECT_EQ(ReadIniString(folder / "hmi_settings.ini", "Project", "Last", "", 64), "/a.hmi");
    fs::remove(folder / "filler");

    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        ++entries;
    }
    // With the filler gone, project.hmi and hmi_settings.ini are left; the count also catches
    // leftovers without ".tmp-" in their name.
    EXPECT_EQ(entries, 2u);
}

TEST(FullDiskCommit, OldFilesSurviveAFullDisk) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    ScratchFolder scratch;
    // The filter repeats the suite name above, so renaming one means renaming the other.
    RunOnFullDisk(scratch.path(), "64k", "DISABLED_FullDiskCommitChild.*");
}
