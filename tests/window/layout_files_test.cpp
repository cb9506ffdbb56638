/*
 * Checks which layout files are accepted, and how a LayoutSwitcher loads, switches and saves them.
 * The first test feeds strings to the text check alone; the others run in a GUI context with a
 * folder of their own, where they write layout files, start a switcher, draw frames and then ask
 * it to follow the other view or to save. The switcher and the tests meet in the current ImGui
 * context: a layout counts as loaded when a window stands where the file says, and as saved when
 * the file can be read back.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "model/logging/hmi_logger.h"
#include "support/gui_context_test.h"
#include "window/layout_files.h"

namespace {

namespace fs = std::filesystem;

// Its Size line is what makes it pass; other tests pad it or compare it byte for byte.
constexpr const char* kGoodLayout = "[Window][组态控件]\nPos=0,52\nSize=1440,920\nCollapsed=0\n";

// One usable window is enough: a first section with Size=0,0 does not spoil a second one with
// 300,200. Each side must lie from 1 to 1000000, so 0 and 1000001 are refused, and so is the
// twenty-digit number, which does not fit in 64 bits.
TEST(LayoutFileText, NeedsASizeLineInAWindowSection) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"[Window][A]\nSize=1440,920\n", true},
        {"[Window][A]\r\nPos=1,2\r\nSize=1440,920\r\n", true},
        {"[Window][A]\nSize=1,1", true},
        {"[Window][A]\nSize=1000000,1000000\n", true},
        {"[Window][A]\nSize=-0,5\n", false},
        {"[Window][A]\nSize=0,920\n", false},
        {"[Window][A]\nSize=1440, 920\n", false},
        {"[Window][A]\nSize=1440,\n", false},
        {"[Window][A]\nSize=1440\n", false},
        {"[Window][A]\nSize=1000001,5\n", false},
        {"[Window][A]\nSize=99999999999999999999,5\n", false},
        {"[Window][A]\nSize=+5,5\n", false},
        {"[Window][A]\nSize=5,5x\n", false},
        {"[Window][A]\n size=5,5\n", false},
        {"[Table][0x1]\nSize=1440,920\n", false},
        {"[Window][\nSize=1440,920\n", true},
        {"[Window]\nSize=1440,920\n", false},
        {"[Window][A]\n[Docking][Data]\nSize=1440,920\n", false},
        {"Size=1440,920\n", false},
        {"[Window][A]\nSize=0,0\n[Window][B]\nSize=300,200\n", true},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HasValidLayoutWindow(c.text), c.valid) << c.text;
}

// Gives each test an ImGui context and an empty folder with a "config" folder in it, where the
// layout files are kept.
class LayoutFileTest : public GuiContextTest {
protected:
    void SetUp() override {
        GuiContextTest::SetUp();
        // The process id and the test name keep tests running at the same time out of each other's
        // files; what an earlier process of the same id left behind is removed first.
        folder_ = fs::temp_directory_path() / ("rididod-layout-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "config");
        // The layouts are written only where no other user can change them.
        fs::permissions(folder_ / "config", fs::perms::owner_all);
    }

    void TearDown() override {
        // The base ends first, so the folder is still there for anything written while it does.
        GuiContextTest::TearDown();
        fs::remove_all(folder_);
    }

    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path file = folder_ / "config" / name;
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    // Draws one whole frame with one window. The position counts only for a window that has
    // neither been shown nor has saved settings, so a window found elsewhere afterwards got its
    // place from a layout.
    static void Frame(const char* window, ImVec2 position) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(position, ImGuiCond_FirstUseEver);
        ImGui::Begin(window);
        ImGui::End();
        ImGui::Render();
    }

    // Looks in the settings the library holds, not among its live windows, so it can answer before
    // the first frame.
    static bool HasWindowSettings(const char* window) {
        return ImGui::FindWindowSettings(ImHashStr(window)) != nullptr;
    }

    fs::path folder_;
};

TEST_F(LayoutFileTest, FilesAreCheckedForSizeKindAndContent) {
    EXPECT_TRUE(IsUsableLayoutFile(Write("good.ini", kGoodLayout)));
    EXPECT_FALSE(IsUsableLayoutFile(Write("empty.ini", "")));
    EXPECT_FALSE(IsUsableLayoutFile(Write("no_window.ini", "[Window][A]\nPos=1,1\n")));
    // Valid text followed by spaces up to 5 MiB, so only the size can be the reason for refusal.
    // The replace puts in as many bytes as it takes out, which keeps the length exact.
    std::string large(5u * 1024u * 1024u, ' ');
    large.replace(0, std::string(kGoodLayout).size(), kGoodLayout);
    EXPECT_FALSE(IsUsableLayoutFile(Write("large.ini", large)));
    // Exactly 4 MiB, 4194304 bytes, is still accepted.
    std::string at_limit(4u * 1024u * 1024u, ' ');
    at_limit.replace(0, std::string(kGoodLayout).size(), kGoodLayout);
    EXPECT_TRUE(IsUsableLayoutFile(Write("at_limit.ini", at_limit)));
    EXPECT_FALSE(IsUsableLayoutFile(folder_ / "config" / "missing.ini"));
    EXPECT_FALSE(IsUsableLayoutFile(folder_ / "config"));
    fs::create_symlink(folder_ / "config" / "good.ini", folder_ / "config" / "link.ini");
    // Read only as the user's own file itself, never through a link, wherever it leads.
    EXPECT_FALSE(IsUsableLayoutFile(folder_ / "config" / "link.ini"));
    fs::create_symlink(folder_ / "config" / "gone.ini", folder_ / "config" / "dangling.ini");
    EXPECT_FALSE(IsUsableLayoutFile(folder_ / "config" / "dangling.ini"));
}

TEST_F(LayoutFileTest, UnusableStartLayoutIsNeverReadByTheLibrary) {
    // Every window size in it is 0: the library must not take its positions either.
    Write("hmi_editor_layout.ini", "[Window][Stale]\nPos=700,500\nSize=0,0\n");
    LayoutSwitcher layouts(folder_, true);
    EXPECT_FALSE(layouts.ActivateStartLayout());
    // Refusing the content does not change which file is the active one.
    EXPECT_EQ(layouts.active_file(), folder_ / "config" / "hmi_editor_layout.ini");
    Frame("Stale", ImVec2(10, 10));
    // 10 is the place Frame asked for; 700 would mean the refused file had been read.
    EXPECT_EQ(ImGui::FindWindowByName("Stale")->Pos.x, 10.0f);
}

TEST_F(LayoutFileTest, UsableStartLayoutIsLoaded) {
    Write("hmi_runtime_layout.ini", "[Window][Panel]\nPos=300,200\nSize=400,300\n");
    LayoutSwitcher layouts(folder_, false);
    EXPECT_TRUE(layouts.ActivateStartLayout());
    EXPECT_TRUE(HasWindowSettings("Panel"));
    Frame("Panel", ImVec2(10, 10));
    // The file's 300 wins over the 10 given to Frame, which is for windows without settings.
    EXPECT_EQ(ImGui::FindWindowByName("Panel")->Pos.x, 300.0f);
}

TEST_F(LayoutFileTest, EditorAndRuntimeViewsKeepIndependentLayouts) {
    // The log is shared by the whole process, so lines of earlier tests must go before the
    // switches are counted.
    HmiLogger::Instance().ClearRecent();
    LayoutSwitcher layouts(folder_, true);
    layouts.ActivateStartLayout();
    Frame("Panel", ImVec2(40, 40));
    // The editor's layout is already active, so there is nothing to switch and no log line is
    // expected below.
    EXPECT_FALSE(layouts.Follow(true));

    ASSERT_TRUE(layouts.Follow(false));
    EXPECT_FALSE(layouts.editor_active());
    // Leaving the editor view has written its layout, though nothing asked for a save.
    EXPECT_TRUE(IsUsableLayoutFile(EditorLayoutFile(folder_)));
    ImGui::SetWindowPos("Panel", ImVec2(500, 400));
    Frame("Panel", ImVec2(40, 40));

    ASSERT_TRUE(layouts.Follow(true));
    // No frame is drawn between the switch and this check, so the switch itself must have moved
    // the live window back from 500 to 40.
    EXPECT_EQ(ImGui::FindWindowByName("Panel")->Pos.x, 40.0f);
    ASSERT_TRUE(layouts.Follow(false));
    EXPECT_EQ(ImGui::FindWindowByName("Panel")->Pos.x, 500.0f);

    std::vector<std::string> modes;
    for (const std::string& line : HmiLogger::Instance().Recent())
        if (line.find("[HMI-Layout]") != std::string::npos) modes.push_back(line.substr(line.find("layout_mode=")));
    // Three lines for four calls of Follow: the first call changed nothing, and activating the
    // start layout adds no line either.
    EXPECT_EQ(modes, (std::vector<std::string>{"layout_mode=runtime", "layout_mode=editor", "layout_mode=runtime"}));
}

TEST_F(LayoutFileTest, SwitchBeforeTheFirstFrameKeepsTheSavedLayout) {
    // Nothing was laid out yet: saving now would replace the file with an empty layout.
    const fs::path editor_file = Write("hmi_editor_layout.ini", kGoodLayout);
    LayoutSwitcher layouts(folder_, true);
    ASSERT_TRUE(layouts.ActivateStartLayout());
    ASSERT_TRUE(layouts.Follow(false));
    ASSERT_TRUE(layouts.Follow(true));
    // The same bytes as written, after leaving the editor view and coming back without a frame.
    // The runtime view was left as well, yet has no file, as it had nothing to save.
    EXPECT_EQ(ReadUsableLayoutFile(editor_file), std::optional<std::string>(kGoodLayout));
    EXPECT_FALSE(fs::exists(RuntimeLayoutFile(folder_)));
}

TEST_F(LayoutFileTest, ALayoutTheLibraryWantsSavedIsWrittenAsTheUsersOwnFile) {
    // This mask alone would give a new file mode 0664, writable by the group. The 0600 expected
    // below must therefore come from the way the file is written, not from the mask of whoever
    // runs the test.
    const mode_t umask_before = ::umask(002);
    LayoutSwitcher layouts(folder_, true);
    layouts.ActivateStartLayout();
    // The library waits this many seconds after a change before it asks for a save; with so short
    // a wait the next frame is enough.
    ImGui::GetIO().IniSavingRate = 0.001f;
    Frame("Panel", ImVec2(30, 40));
    layouts.SaveWhenWanted();
    EXPECT_FALSE(fs::exists(EditorLayoutFile(folder_))) << "saved before the library asked";
    // Moving the window is the change that starts the library's wait.
    ImGui::SetWindowPos("Panel", ImVec2(90, 40));
    Frame("Panel", ImVec2(30, 40));
    // Kept before the save, which clears the flag. The checks come after the mask is restored, so
    // a failed one cannot leave it changed for later tests.
    const bool wanted = ImGui::GetIO().WantSaveIniSettings;
    layouts.SaveWhenWanted();
    ::umask(umask_before);
    EXPECT_TRUE(wanted);
    EXPECT_FALSE(ImGui::GetIO().WantSaveIniSettings);
    EXPECT_EQ(fs::status(EditorLayoutFile(folder_)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const std::optional<std::string> saved = ReadUsableLayoutFile(EditorLayoutFile(folder_));
    ASSERT_TRUE(saved.has_value());
    EXPECT_NE(saved->find("[Window][Panel]\nPos=90,40"), std::string::npos);
}

TEST_F(LayoutFileTest, SwitcherGoingFirstSavesTheLayoutAndLeavesNoDanglingName) {
    {
        LayoutSwitcher layouts(folder_, false);
        layouts.ActivateStartLayout();
        Frame("Panel", ImVec2(70, 80));
    }
    // The context outlives the switcher here, and the library keeps only a pointer to the file
    // name, so the pointer must be cleared when the switcher goes.
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    const std::optional<std::string> saved = ReadUsableLayoutFile(RuntimeLayoutFile(folder_));
    ASSERT_TRUE(saved.has_value());
    // Neither Follow nor SaveWhenWanted was called, so the end of the switcher wrote this.
    EXPECT_NE(saved->find("[Window][Panel]\nPos=70,80"), std::string::npos);
}

}  // namespace
