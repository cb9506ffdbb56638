// Text fields of the property panel on the real workbench on an Xvfb display of the test's own,
// driven with the keys a user presses: undo after a refused paste, after coming back into a field,
// after the workspace undo changed its text and in another page's name, each ending in a save whose
// file holds what the user saw. Positions are those of a
// 1600 x 1000 window at the screen's top left corner.
#include <gtest/gtest.h>

#include <string>

#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

namespace fs = std::filesystem;

// The clock on the canvas at its first zoom, and the general page's fields once it is chosen.
constexpr int kClockX = 436;
constexpr int kClockY = 302;
constexpr int kNameX = 1475;
constexpr int kNameY = 236;
constexpr int kTextX = 1475;
constexpr int kTextY = 275;
constexpr int kFormatX = 1475;
constexpr int kFormatY = 314;
// The tag window's button, and the comment field of its first tag.
constexpr int kTagsX = 89;
constexpr int kTagsY = 131;
constexpr int kCommentX = 568;
constexpr int kCommentY = 429;
// The page editor's "撤销", the page list's rows, and a free spot of the canvas.
constexpr int kEditorUndoX = 322;
constexpr int kEditorUndoY = 186;
constexpr int kPageListX = 120;
constexpr int kFirstPageRowY = 258;
constexpr int kPageRowStep = 22;
constexpr int kEmptyCanvasX = 900;
constexpr int kEmptyCanvasY = 640;
constexpr int kPageNameX = 1440;
constexpr int kPageNameY = 157;

class TextFieldSession : public WorkbenchSessionTest<1600, 1000> {
protected:
    TextFieldSession() : WorkbenchSessionTest(1600, 1000) {}

    // A page holding one clock, its text longer than its time format may be.
    void SaveProject(const std::string& name = "时钟", const std::string& tag_text = "", bool two_pages = false) {
        TestProjectModel model;
        model.NewProject();
        if (two_pages) {
            model.pages.front().name = "页面甲";
            HmiPage second = model.pages.front();
            second.id = model.next_page_id++;
            second.name = "页面乙";
            model.pages.push_back(second);
        }
        if (!tag_text.empty()) {
            HmiTag tag;
            tag.id = model.next_tag_id++;
            tag.name = "温度" + tag_text;
            tag.comment = "注释" + tag_text;
            model.tags.push_back(tag);
        }
        model.widgets.clear();
        HmiWidget clock;
        clock.id = 1;
        clock.page_id = model.pages.front().id;
        clock.type = kHmiWidgetSystemTime;
        clock.name = name;
        clock.text = std::string(120, 'x');
        clock.clock_format = "%H:%M";
        clock.x = 40.0f;
        clock.y = 40.0f;
        clock.width = 200.0f;
        clock.height = 100.0f;
        model.widgets.push_back(clock);
        model.next_widget_id = 2;
        std::string message;
        ASSERT_TRUE(SaveSessionProject(model, project(), message)) << message;
    }

    fs::path project() const { return sandbox_.work() / "fields.hmi"; }

    static void Keys(const std::string& keys) {
        display_->Key(keys);
        EXPECT_TRUE(AwaitStillScreen());
    }

    // Saves with Ctrl+S and reads the clock back as the program would open the file.
    HmiWidget Saved() {
        const fs::file_time_type before = fs::last_write_time(project());
        display_->Key("ctrl+s");
        EXPECT_TRUE(WaitUntil([&] { return fs::last_write_time(project()) != before; }, kProgramStepLimit))
            << sandbox_.LogText();
        TestProjectModel model;
        std::string error;
        EXPECT_TRUE(OpenSessionProject(model, project(), error)) << error;
        return model.widgets.empty() ? HmiWidget() : model.widgets.front();
    }
};

}  // namespace

TEST_F(TextFieldSession, UndoAfterARefusedPasteAndAfterComingBack) {
    SaveProject();
    running_ = sandbox_.Start({"--project", "fields.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    Click(kClockX, kClockY, 300);
    Screenshot("fields-0-clock-chosen");

    // The clock's 120-byte text copied, pasted past the 96 bytes of its format: refused. Ctrl+Z
    // then takes back what was typed before the paste, and typing goes on.
    Click(kTextX, kTextY);
    Keys("ctrl+a");
    Keys("ctrl+c");
    Click(kFormatX, kFormatY);
    Keys("End");
    Keys("S");
    Keys("ctrl+v");
    Screenshot("fields-1-paste-refused");
    Keys("ctrl+z");
    Keys("M");
    Keys("Return");
    EXPECT_EQ(Saved().clock_format, "%H:%MM");

    // An emoji typed into the name and deleted; back in the field, Ctrl+Z brings it back.
    Click(kNameX, kNameY);
    Keys("End");
    Keys("U1F600");
    Keys("BackSpace");
    Keys("Return");
    Click(kNameX, kNameY);
    Keys("End");
    Keys("ctrl+z");
    Screenshot("fields-2-undone-after-coming-back");
    Keys("Return");
    EXPECT_EQ(Saved().name, "时钟\xF0\x9F\x98\x80");
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}

// A name with an Extension B character and an emoji is shown in the field and the page's list, and
// a tag comment in the tag window, with the emoji's own glyph (DejaVu Sans has it) and the box for
// a character no installed font has; entering and leaving the fields saves them as written.
TEST_F(TextFieldSession, KeptCharactersAreShownAndSavedAsWritten) {
    const std::string name = "\xF0\xA0\xAE\xB7野家\xF0\x9F\x98\x80";
    SaveProject(name, name);
    running_ = sandbox_.Start({"--project", "fields.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    Click(kClockX, kClockY, 300);
    Click(kNameX, kNameY);
    Keys("End");
    Keys("x");
    Keys("BackSpace");
    Screenshot("fields-3-kept-characters");
    Keys("Return");
    EXPECT_EQ(Saved().name, name);

    // The tag window: its header, name and comment draw the same characters the same way.
    Click(kTagsX, kTagsY, 300);
    Click(kCommentX, kCommentY);
    Keys("End");
    Keys("Return");
    Screenshot("fields-4-tag-comment");
    Saved();
    TestProjectModel saved;
    std::string error;
    ASSERT_TRUE(OpenSessionProject(saved, project(), error)) << error;
    ASSERT_EQ(saved.tags.size(), 1u);
    EXPECT_EQ(saved.tags.front().comment, "注释" + name);
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}

// The commonest path to the abort: a typo fixed with Backspace, Enter, the page editor's "撤销",
// back into the field, Ctrl+Z. The field's kept history is not taken up over the text the workspace
// undo brought back: Ctrl+Z and Ctrl+Y change nothing, the program goes on, and typing saves.
TEST_F(TextFieldSession, CtrlZAfterTheWorkspaceUndoKeepsTheTextShown) {
    SaveProject();
    running_ = sandbox_.Start({"--project", "fields.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    Click(kClockX, kClockY, 300);
    Click(kNameX, kNameY);
    Keys("End");
    Keys("X");
    Keys("Y");
    Keys("Z");
    Keys("BackSpace");
    Keys("Return");
    Click(kEditorUndoX, kEditorUndoY);
    Screenshot("fields-5-workspace-undone");
    // The undo takes the choice of the clock back with the edit.
    Click(kClockX, kClockY, 300);
    Click(kNameX, kNameY);
    Keys("End");
    Keys("ctrl+z");
    Keys("ctrl+y");
    Keys("ctrl+shift+z");
    Keys("Q");
    Keys("Return");
    EXPECT_EQ(Saved().name, "时钟Q") << sandbox_.LogText();
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}

// A page's name is its own field: Ctrl+Z in the name of a page the user never touched, chosen after
// editing another's, changes neither page, and the program goes on.
TEST_F(TextFieldSession, CtrlZInAnotherPagesNameChangesNeitherPage) {
    SaveProject("时钟", "", true);
    running_ = sandbox_.Start({"--project", "fields.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    Screenshot("fields-6-two-pages");
    Click(kPageNameX, kPageNameY);
    Keys("End");
    Keys("X");
    Keys("Y");
    Keys("Z");
    Keys("BackSpace");
    Keys("Return");
    Click(kPageListX, kFirstPageRowY + kPageRowStep, 300);
    Screenshot("fields-7-second-page");
    Click(kPageNameX, kPageNameY);
    Keys("End");
    Keys("ctrl+z");
    Keys("ctrl+z");
    Keys("Return");
    Saved();
    TestProjectModel saved;
    std::string error;
    ASSERT_TRUE(OpenSessionProject(saved, project(), error)) << error;
    ASSERT_EQ(saved.pages.size(), 2u);
    EXPECT_EQ(saved.pages[0].name, "页面甲XY");
    EXPECT_EQ(saved.pages[1].name, "页面乙");
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}
