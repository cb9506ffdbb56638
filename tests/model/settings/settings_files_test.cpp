/*
 * Checks how settings are written to and read from two INI files, one for the workbench, windows
 * and projects and one for the runtime serial port. Readers give defaults for a missing file and
 * pull bad numbers into range, while the integer writer stores what it is given, so the limits
 * hold only for values that went through a reader. Several writers share the first file and must
 * leave each other's keys alone. The recent-project list lives both in a vector and in the file,
 * and one call updates the two together.
 */
#include "model/settings/settings_files.h"
#include "model/settings/recent_projects.h"
#include "model/settings/runtime_serial_settings.h"
#include "model/settings/window_placement_settings.h"
#include "model/settings/workbench_settings.h"
#include "model/settings/write_ini_int.h"

#include "settings_scratch.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

class SettingsFiles : public ::testing::Test {
protected:
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // reader opens the file. Earlier content is replaced.
    void Write(const std::string& text) { std::ofstream(settings_, std::ios::binary) << text; }

    // Has to stay the first member: the two paths below are built from it, and members are
    // initialized in the order they are declared.
    SettingsScratch scratch_;
    fs::path settings_ = scratch_.path() / "hmi_settings.ini";
    fs::path runtime_ = scratch_.path() / "hmi_runtime.ini";
};

TEST_F(SettingsFiles, LiveInTheConfigFolderOfTheDataRoot) {
    EXPECT_EQ(SettingsFilePath("/data"), fs::path("/data/config/hmi_settings.ini"));
    EXPECT_EQ(RuntimeSettingsFilePath("/data"), fs::path("/data/config/hmi_runtime.ini"));
}

TEST_F(SettingsFiles, MissingFileGivesTheDefaults) {
    const HmiWorkbenchSettings workbench = ReadWorkbenchSettings(settings_);
    EXPECT_TRUE(workbench.auto_save);
    EXPECT_EQ(workbench.auto_save_minutes, 10);
    EXPECT_TRUE(workbench.versioned_backups);
    EXPECT_EQ(workbench.version_retention, 10);
    EXPECT_EQ(workbench.editor_layout_preset, 0);
    // The flag picks the section: true reads the editor window, false the runtime window.
    const HmiWindowPlacement placement = ReadWindowPlacement(settings_, true);
    EXPECT_EQ(placement.x, 80);
    EXPECT_EQ(placement.y, 60);
    EXPECT_EQ(placement.width, 1440);
    EXPECT_EQ(placement.height, 920);
    EXPECT_FALSE(placement.maximized);
    EXPECT_TRUE(ReadRecentProjects(settings_).empty());
    EXPECT_TRUE(ReadLastProject(settings_).empty());
    const HmiRuntimeSerialSettings serial = ReadRuntimeSerialSettings(runtime_);
    EXPECT_EQ(serial.device_id, 0);
    EXPECT_TRUE(serial.port.empty());
    EXPECT_FALSE(ReadPortConfigured(runtime_));
}

// Numbers go to the nearest limit and not back to the default: 0 minutes become 1, 99 versions
// become 50 and preset 7 becomes 3. For the switches, any number other than 0 used here (5 and 2)
// means on.
TEST_F(SettingsFiles, ValuesOutsideTheirRangeAreClampedOnReading) {
    Write(
        "[Project]\nAutoSave=5\nAutoSaveMinutes=0\nVersionedBackups=0\nVersionRetention=99\n"
        "[Workbench]\nEditorLayoutPreset=7\n"
        "[RuntimeWindow]\nX=-1920\nY=-5\nWidth=100\nHeight=5000\nMaximized=2\n"
        "[EditorWindow]\nWidth=99999\nHeight=-3\n");
    const HmiWorkbenchSettings workbench = ReadWorkbenchSettings(settings_);
    EXPECT_TRUE(workbench.auto_save);
    EXPECT_EQ(workbench.auto_save_minutes, 1);
    EXPECT_FALSE(workbench.versioned_backups);
    EXPECT_EQ(workbench.version_retention, 50);
    EXPECT_EQ(workbench.editor_layout_preset, 3);

    const HmiWindowPlacement runtime = ReadWindowPlacement(settings_, false);
    // Negative positions are kept, as a window on a screen left of or above the main one has them;
    // only the size is limited.
    EXPECT_EQ(runtime.x, -1920);
    EXPECT_EQ(runtime.y, -5);
    EXPECT_EQ(runtime.width, 720);
    EXPECT_EQ(runtime.height, 4320);
    EXPECT_TRUE(runtime.maximized);
    const HmiWindowPlacement editor = ReadWindowPlacement(settings_, true);
    // Together with the runtime window this shows both ends: widths stay within 720 and 7680,
    // heights within 480 and 4320.
    EXPECT_EQ(editor.width, 7680);
    EXPECT_EQ(editor.height, 480);
}

TEST_F(SettingsFiles, WritersRoundTrip) {
    const WriteIniInt write{WindowPlacementSection(true), settings_};
    write("X", -100);
    write("Width", 100);  // written unclamped, clamped only when read
    write("Maximized", 1);
    // The three single writes must end up in one section, in the order they were made, and not
    // under a repeated header.
    EXPECT_NE(FileText(settings_).find("[EditorWindow]\nX=-100\nWidth=100\nMaximized=1\n"), std::string::npos);
    EXPECT_EQ(ReadWindowPlacement(settings_, true).x, -100);
    EXPECT_EQ(ReadWindowPlacement(settings_, true).width, 720);

    HmiWorkbenchSettings workbench;
    workbench.auto_save = false;
    workbench.auto_save_minutes = 30;
    workbench.version_retention = 3;
    WriteProjectSettings(settings_, workbench);
    // The second writer works on the file the first one has just filled. The values read back
    // below come from both, so neither may drop the other's section.
    WriteEditorLayoutPreset(settings_, 2);
    const HmiWorkbenchSettings read = ReadWorkbenchSettings(settings_);
    EXPECT_FALSE(read.auto_save);
    EXPECT_EQ(read.auto_save_minutes, 30);
    EXPECT_TRUE(read.versioned_backups);
    EXPECT_EQ(read.version_retention, 3);
    EXPECT_EQ(read.editor_layout_preset, 2);

    WriteRuntimeSerialSettings(runtime_, HmiRuntimeSerialSettings{7, "/dev/ttyUSB0"});
    EXPECT_EQ(ReadRuntimeSerialSettings(runtime_).device_id, 7);
    EXPECT_EQ(ReadRuntimeSerialSettings(runtime_).port, "/dev/ttyUSB0");
    // Writing the serial settings is what turns this on; with no file it reads as false.
    EXPECT_TRUE(ReadPortConfigured(runtime_));
}

TEST_F(SettingsFiles, NonAsciiSerialPortReadsAsEmpty) {
    // The 3 in this port name is a full-width character. One such character empties the whole
    // port, while the device id beside it is still read.
    std::ofstream(runtime_) << "[Runtime]\nSerialDeviceId=4\nSerialPort=COM３\n";
    EXPECT_EQ(ReadRuntimeSerialSettings(runtime_).port, "");
    EXPECT_EQ(ReadRuntimeSerialSettings(runtime_).device_id, 4);
    // Opening the file again cuts it to zero length, so the device id from above is gone. Of the
    // 80 digits 63 come back, as the buffer keeps one place for the terminator.
    std::ofstream(runtime_) << "[Runtime]\nSerialPort=" << std::string(80, '1') << "\n";
    EXPECT_EQ(ReadRuntimeSerialSettings(runtime_).port, std::string(63, '1')) << "64-character buffer";
}

TEST_F(SettingsFiles, RecentListMovesReopenedProjectsToTheHead) {
    std::vector<fs::path> recent;
    for (const char* project : {"/p/a.hmi", "/p/b.hmi", "/p/c.hmi", "/p/d.hmi", "/p/e.hmi"}) {
        RememberRecentProject(recent, settings_, project);
    }
    // Before this call the order is e, d, c, b, a. The known project moves to the front and is not
    // added again, so the length stays at five.
    RememberRecentProject(recent, settings_, "/p/b.hmi");
    EXPECT_EQ(recent, (std::vector<fs::path>{"/p/b.hmi", "/p/e.hmi", "/p/d.hmi", "/p/c.hmi", "/p/a.hmi"}));
    // A sixth project goes to the front and pushes out the oldest, a, which keeps the list at
    // five.
    RememberRecentProject(recent, settings_, "/p/f.hmi");
    EXPECT_EQ(recent, (std::vector<fs::path>{"/p/f.hmi", "/p/b.hmi", "/p/e.hmi", "/p/d.hmi", "/p/c.hmi"}));
    EXPECT_EQ(ReadRecentProjects(settings_), recent);
    EXPECT_EQ(ReadLastProject(settings_), fs::path("/p/f.hmi"));
}

TEST_F(SettingsFiles, RecentListComparesSeparatorsLooselyAndLettersExactly) {
    std::vector<fs::path> recent;
    RememberRecentProject(recent, settings_, "C:/Projects/Line1/main.hmi");
    // Backslashes and doubled separators count as the same path, so this replaces the first entry,
    // and the list keeps the newer spelling.
    RememberRecentProject(recent, settings_, "C:\\Projects\\\\Line1\\main.hmi");
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent.front(), fs::path("C:\\Projects\\\\Line1\\main.hmi"));
    // Only the case of one letter differs, and that is enough for a second entry.
    RememberRecentProject(recent, settings_, "C:/Projects/line1/main.hmi");
    EXPECT_EQ(recent.size(), 2u);
    // Two entries: positions 2 to 4 are written as empty values.
    const std::string text = FileText(settings_);
    // Writing the unused positions as empty wipes what a longer list may have left there, and the
    // reader skips them: two entries come back, not five.
    EXPECT_NE(text.find("Recent2=\nRecent3=\nRecent4=\n"), std::string::npos) << text;
    EXPECT_EQ(ReadRecentProjects(settings_).size(), 2u);
}
