// The new-project wizard replaces the open project of the whole program: it stops the run and has
// the application object convert a template to the chosen canvas.
#include <string>

#include "runtime/runtime_state.h"
#include "shell/actions/action_fixture.h"
#include "shell/windows/new_project_wizard.h"
#include "shell_window_composition_test.h"

namespace {

// Starts with running true and changed false, so a test can see the wizard flip either one. The
// context refers to these members rather than copying them, which is why the tests can read the
// outcome from the fixture after the call.
class NewProjectWizard : public ShellWindowCompositionTest {
protected:
    NewProjectWizardContext Context() { return {*hmi, running, changed, notice}; }

    // Returns the first match as a reference into hmi->widgets, so it must not be used after that
    // vector changes. A missing name throws, which fails the test instead of handing back an
    // invalid widget.
    const HmiWidget& Named(const std::string& name) {
        for (const HmiWidget& widget : hmi->widgets) {
            if (widget.name == name) return widget;
        }
        throw std::logic_error("no widget " + name);
    }

    bool running = true;
    bool changed = false;
    const std::filesystem::path project_path = "/plant/line1.hmi";
    std::string notice;
};

}  // namespace

TEST_F(NewProjectWizard, TemplateIsConvertedToTheChosenCanvas) {
    hmi->favorite_colors = {0xff112233u};
    hmi->SetProjectFile(project_path);
    NewProjectWizardChoices choices;
    choices.template_index = 2;
    choices.resolution_index = 2;  // 800 x 480
    choices.follow_theme = false;
    // The test expects preset 2 further down, so an index of 9 is not taken over as it stands.
    choices.theme_index = 9;
    // Set beforehand so that the later check shows the wizard clearing it.
    AppearanceSettings().custom = true;

    ASSERT_TRUE(CreateWizardProject(choices, Context())) << notice;

    // Builds the expected project by hand with the same template, canvas and favourite colour,
    // then compares whole snapshots. The exact numbers that follow also catch a mistake that both
    // paths would share.
    RuntimeHmi reference(hmi::CreateDeviceSession);
    reference.favorite_colors = {0xff112233u};
    reference.CreateFromTemplate(2);
    std::string message;
    ASSERT_TRUE(reference.ConfigureCanvas(800.0f, 480.0f, false, message));
    EXPECT_TRUE(hmi->CaptureSnapshot() == reference.CaptureSnapshot());
    EXPECT_EQ(hmi->widgets.size(), 15u);
    // With 15 widgets, a next id of 16 means the ids run from 1 to 15 without gaps, so numbering
    // starts afresh for the new project.
    EXPECT_EQ(hmi->next_widget_id, 16);
    EXPECT_EQ(hmi->next_tag_id, 5);
    EXPECT_EQ(hmi->next_page_id, 3);

    // 1280 x 720 scaled by 0.625 into 800 x 480, centred 15 pixels down.
    const HmiWidget& title = Named("页面标题");
    EXPECT_FLOAT_EQ(title.x, 32.5f);
    // The template's y of 42 gives 42 * 0.625 + 15 = 41.25. Only y takes the offset: x is 52 *
    // 0.625 = 32.5, and sizes such as the font, 30 * 0.625 = 18.75, are just scaled.
    EXPECT_FLOAT_EQ(title.y, 41.25f);
    EXPECT_FLOAT_EQ(title.width, 462.5f);
    EXPECT_FLOAT_EQ(title.font_size, 18.75f);
    for (const HmiPage& page : hmi->pages) {
        EXPECT_FLOAT_EQ(page.design_width, 800.0f);
        EXPECT_FLOAT_EQ(page.design_height, 480.0f);
        EXPECT_FALSE(page.follow_theme);
    }

    EXPECT_FALSE(running);
    EXPECT_FALSE(hmi->runtime_state->communication_on);
    EXPECT_TRUE(changed);
    // An empty path keeps a later save from overwriting the file of the replaced project.
    EXPECT_TRUE(hmi->ProjectFile().empty());
    EXPECT_TRUE(hmi->undo_stack.empty()) << "nothing of the old project can be undone";
    EXPECT_EQ(AppearanceSettings().preset, 2);
    EXPECT_FALSE(AppearanceSettings().custom);
    EXPECT_TRUE(AppearanceChangePending());
}

TEST_F(NewProjectWizard, PortraitSwapsTheCanvas) {
    NewProjectWizardChoices choices;
    choices.resolution_index = 2;
    choices.portrait = true;
    // Index 2 is 800 x 480, so portrait gives 480 x 800. The page checks below confirm that
    // creation uses the swapped size too.
    const CanvasSize size = WizardCanvasSize(choices);
    EXPECT_FLOAT_EQ(size.width, 480.0f);
    EXPECT_FLOAT_EQ(size.height, 800.0f);
    ASSERT_TRUE(CreateWizardProject(choices, Context()));
    EXPECT_FLOAT_EQ(hmi->pages[0].design_width, 480.0f);
    EXPECT_FLOAT_EQ(hmi->pages[0].design_height, 800.0f);
    EXPECT_EQ(hmi->widgets.size(), 12u);
}

TEST_F(NewProjectWizard, FailedConversionLeavesTheOldProjectAndPath) {
    hmi->CreateSampleProject();
    hmi->SetProjectFile(project_path);
    // The committed edit makes the project differ from a plain sample and puts one entry on the
    // undo stack, so a partial replacement would show in the snapshot or the history.
    hmi->BeginEdit();
    hmi->widgets[0].text = "已编辑";
    ASSERT_TRUE(hmi->CommitEdit());
    const ProjectSnapshot before = hmi->CaptureSnapshot();
    const int next_widget = hmi->next_widget_id;
    const std::uint64_t generation = hmi->edit_generation;

    std::string message;
    // 100 x 100 is below the lower limit of 320 x 240. The call has to fail before it touches the
    // project, its path, its undo history or its counters.
    EXPECT_FALSE(hmi->CreateProjectOnCanvas(3, 100.0f, 100.0f, true, message));
    EXPECT_EQ(message, "画布分辨率必须在 320×240 到 16384×16384 之间");
    EXPECT_TRUE(hmi->CaptureSnapshot() == before);
    EXPECT_EQ(hmi->ProjectFile(), project_path) << "a later save still goes to the old file with the old project";
    EXPECT_EQ(hmi->undo_stack.size(), 1u);
    EXPECT_EQ(hmi->next_widget_id, next_widget);
    EXPECT_EQ(hmi->edit_generation, generation);
}

TEST_F(NewProjectWizard, DrawsAsModalAndCancelKeepsTheProject) {
    hmi->SetProjectFile(project_path);
    NewProjectWizardState state;
    state.open = true;
    Frame([&] { DrawNewProjectWizard(state, Context()); });
    Frame([&] {
        // Asked before drawing, so it sees the popup that the previous frame opened.
        EXPECT_TRUE(ImGui::IsPopupOpen("新建工程向导"));
        DrawNewProjectWizard(state, Context());
    });
    // The wizard has to be drawn once more after the flag is cleared, as that draw is what closes
    // the popup; the frame after it checks the result.
    state.open = false;
    Frame([&] { DrawNewProjectWizard(state, Context()); });
    Frame([&] { EXPECT_FALSE(ImGui::IsPopupOpen("新建工程向导")); });
    EXPECT_EQ(hmi->ProjectFile(), project_path);
    EXPECT_FALSE(changed);
}

TEST_F(NewProjectWizard, ClosesWhenTheEngineerRoleIsLost) {
    hmi->SetProjectFile(project_path);
    NewProjectWizardState state;
    state.open = true;
    Frame([&] { DrawNewProjectWizard(state, Context()); });
    Frame([&] {
        ASSERT_TRUE(ImGui::IsPopupOpen("新建工程向导"));
        DrawNewProjectWizard(state, Context());
    });

    LogInWithRole(hmi->runtime_state->access_session,
                  1);  // the engineer was logged out for idleness and an operator logged in
    Frame([&] { DrawNewProjectWizard(state, Context()); });
    // The draw itself clears the flag when the role is missing, so the caller's state does not
    // reopen the wizard later.
    EXPECT_FALSE(state.open);
    Frame([&] {
        EXPECT_FALSE(ImGui::IsPopupOpen("新建工程向导"));
        DrawNewProjectWizard(state, Context());
    });
    state.open = true;  // an opener that skipped the file rule
    // The role is checked on each draw and not just at opening, so setting the flag by hand does
    // not bring the popup back.
    Frame([&] { DrawNewProjectWizard(state, Context()); });
    Frame([&] { EXPECT_FALSE(ImGui::IsPopupOpen("新建工程向导")); });
    EXPECT_EQ(hmi->ProjectFile(), project_path);
    EXPECT_FALSE(changed);
}
