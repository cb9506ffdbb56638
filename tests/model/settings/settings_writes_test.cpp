/*
 * Checks when the settings writers touch the disk and how they report a failure. Three writers,
 * for the project settings, the editor layout preset and the recent projects, share one ini file,
 * so each must keep what the others stored in it. The first test tells a rewrite from a skipped
 * write by the file's inode. The second counts warning lines in the shared logger, which it clears
 * first.
 */
#include "model/logging/hmi_logger.h"
#include "model/settings/recent_projects.h"
#include "model/settings/settings_write_report.h"
#include "model/settings/workbench_settings.h"

#include "settings_scratch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// The file's inode: a write replaces the file, so a new inode means it was written.
ino_t InodeOf(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_ino;
}

// Both fragments must stand in the same line, so other messages under the same tag are not
// counted.
std::size_t SettingsWarnings() {
    const auto recent = HmiLogger::Instance().Recent();
    return static_cast<std::size_t>(std::count_if(recent.begin(), recent.end(), [](const std::string& line) {
        return line.find("HMI-Settings") != std::string::npos &&
               line.find("workbench settings not saved") != std::string::npos;
    }));
}

}  // namespace

TEST(SettingsWrites, FileIsWrittenOnlyWhenAValueChanged) {
    SettingsScratch scratch;
    const fs::path settings = scratch.path() / "hmi_settings.ini";
    HmiWorkbenchSettings workbench;
    std::vector<fs::path> recent;
    ASSERT_TRUE(WriteProjectSettings(settings, workbench));
    ASSERT_TRUE(WriteEditorLayoutPreset(settings, 1));
    ASSERT_TRUE(RememberRecentProject(recent, settings, "/p/a.hmi"));

    // Taken once all three values are in the file. The repeated writes below must return true and
    // still leave this inode in place.
    const ino_t written = InodeOf(settings);
    EXPECT_TRUE(WriteProjectSettings(settings, workbench));
    EXPECT_TRUE(WriteEditorLayoutPreset(settings, 1));
    EXPECT_TRUE(RememberRecentProject(recent, settings, "/p/a.hmi"));
    EXPECT_EQ(InodeOf(settings), written) << "unchanged values rewrote the file";

    // A changed value must replace the file, and the reads below show that the preset and the last
    // project survive that write.
    workbench.version_retention = 7;
    EXPECT_TRUE(WriteProjectSettings(settings, workbench));
    EXPECT_NE(InodeOf(settings), written);
    EXPECT_EQ(ReadWorkbenchSettings(settings).version_retention, 7);
    EXPECT_EQ(ReadWorkbenchSettings(settings).editor_layout_preset, 1);
    EXPECT_EQ(ReadLastProject(settings), fs::path("/p/a.hmi"));
}

TEST(SettingsWrites, FailedWriteIsReportedOnceUntilAWriteSucceeds) {
    SettingsScratch scratch;
    const fs::path unwritable = scratch.path() / "missing" / "hmi_settings.ini";
    const fs::path writable = scratch.path() / "hmi_settings.ini";
    HmiLogger::Instance().ClearRecent();
    HmiWorkbenchSettings workbench;
    std::vector<fs::path> recent;

    // The parent folder does not exist, so every write to this path fails; three failures in a row
    // give one warning.
    EXPECT_FALSE(WriteProjectSettings(unwritable, workbench));
    EXPECT_FALSE(WriteEditorLayoutPreset(unwritable, 2));
    EXPECT_FALSE(RememberRecentProject(recent, unwritable, "/p/a.hmi"));
    EXPECT_EQ(recent, std::vector<fs::path>{"/p/a.hmi"}) << "the list in memory is kept";
    EXPECT_TRUE(SettingsWriteFailed());
    EXPECT_EQ(SettingsWarnings(), 1u);

    // A success ends the failed state, so the next failure is logged anew and the count goes from
    // 1 to 2.
    EXPECT_TRUE(WriteProjectSettings(writable, workbench));
    EXPECT_FALSE(SettingsWriteFailed());
    EXPECT_FALSE(WriteProjectSettings(unwritable, workbench));
    EXPECT_EQ(SettingsWarnings(), 2u);
}
