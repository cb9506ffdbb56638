/*
 * Tests reading, changing and saving the appearance settings in an ini file under a temporary
 * program folder. The settings are one object for the process, reached through
 * AppearanceSettings(); a test edits it, calls MarkAppearanceChanged, and then
 * SaveChangedAppearance or SaveAppearanceAtExit writes the file. Without the mark nothing is
 * saved. ReadAppearanceFile takes a path and returns its own copy, so results can be checked
 * without touching the shared settings.
 */
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "model/logging/hmi_logger.h"
#include "window/appearance_settings.h"

namespace {

namespace fs = std::filesystem;

// The appearance file is read once per process, so every test of this file shares one program
// folder and starts with an empty one.
const fs::path& ProgramFolder() {
    // Built on the first call and kept for the process. The process id in the name keeps test
    // programs running side by side out of each other's folder.
    static const fs::path folder = [] {
        const fs::path made = fs::temp_directory_path() / ("rididod-appearance-" + std::to_string(::getpid()));
        fs::create_directories(made);
        return made;
    }();
    return folder;
}

fs::path IniFile() { return ProgramFolder() / "config" / "hmi_appearance.ini"; }

std::string ReadText(const fs::path& file) {
    std::ifstream stream(file);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is in the file before
    // anyone reads it.
    std::ofstream(file) << text;
}

// The appearance is the process's: each test's is given back after it, so the tests after it in the
// same process draw with the appearance they started with.
class AppearanceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings must be copied before anything below alters them. They are reset once more
        // after loading, so a test starts from defaults whatever the load left behind.
        saved_appearance_ = AppearanceSettings();
        fs::remove_all(ProgramFolder() / "config");
        AppearanceSettings() = HmiAppearanceSettings{};
        LoadAppearanceSettings(ProgramFolder());
        AppearanceSettings() = HmiAppearanceSettings{};
    }

    void TearDown() override {
        // remove_all also copes with "config" being a plain file, which one of the tests leaves
        // here.
        fs::remove_all(ProgramFolder() / "config");
        AppearanceSettings() = saved_appearance_;
    }

    static void TearDownTestSuite() { fs::remove_all(ProgramFolder()); }

private:
    HmiAppearanceSettings saved_appearance_;
};

TEST_F(AppearanceSettingsTest, ReadingClampsAndFallsBackToDefaults) {
    struct Case {
        const char* text;
        int preset;
        bool custom;
        std::uint32_t background;
        float scale;
    };
    // Each field differs from its default, so the cases show which ones are taken from here: only
    // the background, when the file has none. Preset, custom and scale go back to 0, false and
    // 1.0.
    const HmiAppearanceSettings current{1, true, 0xFF102030u, 1.1f};
    // Preset is held to 0..2 and the scale, a percentage, to 85..125. Any non-zero Custom counts
    // as true, as 5 does. The background is a decimal RGB number that gets full alpha: 16183789 is
    // 0xF6F1ED and becomes 0xFFF6F1ED, and -1 has all bits set and gives white.
    const Case cases[] = {
        {"", 0, false, 0xFF102030u, 1.0f},
        {"[Appearance]\nPreset=9\nScale=300\n", 2, false, 0xFF102030u, 1.25f},
        {"[Appearance]\nPreset=-1\nScale=10\n", 0, false, 0xFF102030u, 0.85f},
        {"[Appearance]\nPreset=1\nCustom=5\nBackground=16183789\nScale=113\n", 1, true, 0xFFF6F1EDu, 1.13f},
        {"[Appearance]\nBackground=-1\n", 0, false, 0xFFFFFFFFu, 1.0f},
        {"[Other]\nPreset=2\n", 0, false, 0xFF102030u, 1.0f},
    };
    const fs::path file = ProgramFolder() / "config" / "read.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteText(file, c.text);
        const HmiAppearanceSettings read = ReadAppearanceFile(file, current);
        EXPECT_EQ(read.preset, c.preset);
        EXPECT_EQ(read.custom, c.custom);
        EXPECT_EQ(read.background, c.background);
        EXPECT_FLOAT_EQ(read.scale, c.scale);
    }
    const HmiAppearanceSettings missing = ReadAppearanceFile(ProgramFolder() / "none.ini", current);
    EXPECT_EQ(missing.preset, 0);
    EXPECT_EQ(missing.background, 0xFF102030u);
}

TEST_F(AppearanceSettingsTest, NothingIsWrittenUntilTheUserChangesSomething) {
    EXPECT_EQ(SaveChangedAppearance(), AppearanceSaveOutcome::nothing_pending);
    SaveAppearanceAtExit();
    EXPECT_FALSE(fs::exists(IniFile()));
}

TEST_F(AppearanceSettingsTest, ChangeIsSavedInKeyOrderAndReadsBack) {
    AppearanceSettings() = HmiAppearanceSettings{};
    MarkAppearanceChanged();
    ASSERT_EQ(SaveChangedAppearance(), AppearanceSaveOutcome::saved);
    EXPECT_EQ(ReadText(IniFile()), "[Appearance]\nPreset=0\nCustom=0\nBackground=16183789\nScale=100\n");
    EXPECT_FALSE(AppearanceChangePending());

    // The scale is stored in whole percent, so 1.134 is written as 113 and comes back as 1.13.
    AppearanceSettings() = HmiAppearanceSettings{2, true, 0xFF0A141Eu, 1.134f};
    MarkAppearanceChanged();
    ASSERT_EQ(SaveChangedAppearance(), AppearanceSaveOutcome::saved);
    const HmiAppearanceSettings read = ReadAppearanceFile(IniFile(), HmiAppearanceSettings{});
    EXPECT_EQ(read.preset, 2);
    EXPECT_TRUE(read.custom);
    EXPECT_EQ(read.background, 0xFF0A141Eu);
    EXPECT_FLOAT_EQ(read.scale, 1.13f);
    EXPECT_EQ(SaveChangedAppearance(), AppearanceSaveOutcome::nothing_pending);
}

TEST_F(AppearanceSettingsTest, FailedSaveIsReportedOnceAndRetriedOnlyAfterTheNextChange) {
    // A folder where the file should be: every write fails.
    fs::create_directories(IniFile());
    // Drops earlier log lines, so the count below covers this test's warnings alone.
    HmiLogger::Instance().ClearRecent();
    AppearanceSettings().preset = 1;
    MarkAppearanceChanged();
    EXPECT_EQ(SaveChangedAppearance(), AppearanceSaveOutcome::failed);
    EXPECT_TRUE(AppearanceSaveFailed());
    // After a failure the outcome is nothing_pending although the change is still pending: calls
    // made every frame do not retry, and so do not log again.
    for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(SaveChangedAppearance(), AppearanceSaveOutcome::nothing_pending);
    EXPECT_TRUE(AppearanceChangePending());
    EXPECT_TRUE(AppearanceSaveFailed());
    int reports = 0;
    for (const std::string& line : HmiLogger::Instance().Recent())
        if (line.find("[WARN]") != std::string::npos && line.find("appearance settings not saved") != std::string::npos)
            ++reports;
    EXPECT_EQ(reports, 1);

    // Removes the empty folder and so clears the way, but it takes a new mark before saving is
    // tried again.
    fs::remove(IniFile());
    AppearanceSettings().preset = 2;
    MarkAppearanceChanged();
    EXPECT_EQ(SaveChangedAppearance(), AppearanceSaveOutcome::saved);
    EXPECT_FALSE(AppearanceSaveFailed());
    EXPECT_EQ(ReadAppearanceFile(IniFile(), {}).preset, 2);
}

TEST_F(AppearanceSettingsTest, PendingChangeIsWrittenAtExit) {
    fs::create_directories(IniFile());
    AppearanceSettings().scale = 0.9f;
    MarkAppearanceChanged();
    EXPECT_EQ(SaveChangedAppearance(), AppearanceSaveOutcome::failed);
    fs::remove(IniFile());
    // The change is not marked again: the exit save also picks up one whose earlier save failed.
    SaveAppearanceAtExit();
    EXPECT_FLOAT_EQ(ReadAppearanceFile(IniFile(), {}).scale, 0.9f);
}

TEST_F(AppearanceSettingsTest, ThemeSwitchOfTheCommandLineIsNotSaved) {
    // The file lacks Background and Scale, which a save would add, so any rewrite would change the
    // text compared at the end.
    WriteText(IniFile(), "[Appearance]\nPreset=0\nCustom=1\n");
    const std::string before = ReadText(IniFile());
    OverrideAppearancePreset(2);
    EXPECT_EQ(AppearanceSettings().preset, 2);
    EXPECT_FALSE(AppearanceSettings().custom);
    EXPECT_EQ(SaveChangedAppearance(), AppearanceSaveOutcome::nothing_pending);
    SaveAppearanceAtExit();
    EXPECT_EQ(ReadText(IniFile()), before);
}

TEST_F(AppearanceSettingsTest, UnreachableFolderFailsTheSave) {
    // "config" is a file: the folder cannot be made.
    WriteText(ProgramFolder() / "config.tmp", "x");
    // SetUp has already removed the "config" folder, so the name is free for this file.
    fs::rename(ProgramFolder() / "config.tmp", ProgramFolder() / "config");
    EXPECT_FALSE(SaveAppearanceSettings());
}

}  // namespace
