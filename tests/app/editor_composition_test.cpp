// The application's own project instances: the offline preview is a second application object,
// and replacing the project empties the editor's clipboard.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "display/display_state.h"
#include "editor/editor_state.h"
#include "editor/placed_widget.h"
#include "editor/selection_command.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_support.h"
#include "support/temp_folder.h"

namespace {

// An edited project with a login-required configuration and a writable PLC tag.
std::unique_ptr<RuntimeHmi> EditedProject() {
    // This project differs from its preview in what the tests measure: login is required here,
    // device 1 has an unreachable address, and tag 1 can be written.
    auto hmi = MakeHmi();
    hmi->devices.push_back(UnreachableTcpDevice(1));
    hmi->tags = {WritableRegisterTag(1, 1)};
    // No login follows, so the session lacks the engineer role; the preview test asserts that
    // before it looks at the roles of the copy.
    hmi->runtime_state->access_session.ApplyConfig(LoginRequiredConfig());
    hmi->SetProjectFile("/plant/line.hmi");
    // The stub gives back an empty image whatever path it is asked for. It exists so that a test
    // can see whether the preview received a loader too.
    hmi->display_state->load_image = [](const std::filesystem::path&) { return HmiImage{}; };
    // Widgets that came with the project are dropped first, so id 1 can mean nothing but the
    // widget placed at 10, 10, the position the reopening test starts from.
    hmi->widgets.clear();
    PlaceWidget(*hmi, 1, hmi->current_page_id, 10, 10);
    return hmi;
}

TEST(OfflinePreview, IsADisconnectedCopyWhereEveryRoleIsGranted) {
    auto hmi = EditedProject();
    // Without this precondition, the administrator role found in the preview could simply have
    // been carried over from the edited project.
    ASSERT_FALSE(hmi->runtime_state->access_session.HasRole(kHmiRoleEngineer));
    hmi->OpenOfflinePreview();
    // The edited project keeps ownership of the preview. This raw pointer serves for one opening
    // and should not be kept across another call to OpenOfflinePreview.
    RuntimeHmi* preview = hmi->offline_preview_instance.get();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->runtime_state->offline_preview);
    EXPECT_TRUE(preview->editor_state->preview_window_open);
    EXPECT_EQ(preview->current_page_id, hmi->current_page_id);
    EXPECT_TRUE(preview->runtime_state->access_session.HasRole(kHmiRoleAdministrator));
    EXPECT_EQ(preview->ProjectFile(), hmi->ProjectFile());
    EXPECT_TRUE(static_cast<bool>(preview->display_state->load_image));
    EXPECT_TRUE(preview->widgets == hmi->widgets);

    // The written 7 must land in the preview's own tag at once, with the simulation status and no
    // pending write, while tag 1 of the edited project stays at 0. A preview that shared tags with
    // its source would fail the last check.
    EXPECT_TRUE(preview->WriteTagValue(1, 7));
    EXPECT_EQ(preview->FindTag(1)->value, 7);
    EXPECT_EQ(preview->FindTag(1)->status, "离线模拟");
    EXPECT_TRUE(preview->runtime_state->pending_writes.empty()) << "nothing is queued for a device";
    EXPECT_EQ(hmi->FindTag(1)->value, 0) << "the edited project keeps its value";
}

TEST(OfflinePreview, OpeningAgainTakesTheEditsMadeSince) {
    auto hmi = EditedProject();
    hmi->OpenOfflinePreview();
    // The flag is cleared by hand so that finding it true at the end proves the second opening set
    // it, not the first.
    hmi->offline_preview_instance->editor_state->preview_window_open = false;
    // From here the two projects disagree: x is 300 in the edited one and still 10 in the preview
    // until it is opened again.
    hmi->FindWidget(1)->x = 300;
    EXPECT_FLOAT_EQ(hmi->offline_preview_instance->FindWidget(1)->x, 10) << "an open preview does not follow edits";
    hmi->OpenOfflinePreview();
    ASSERT_NE(hmi->offline_preview_instance, nullptr);
    EXPECT_FLOAT_EQ(hmi->offline_preview_instance->FindWidget(1)->x, 300);
    EXPECT_TRUE(hmi->offline_preview_instance->editor_state->preview_window_open);
}

bool RunCommand(RuntimeHmi& hmi, HmiSelectionCommand command) {
    // The flag starts false for each command, so the answer tells whether this command, and no
    // earlier one, changed the project.
    bool modified = false;
    hmi.RunSelectionCommand(command, modified);
    return modified;
}

// A button copied in one project names that project's tag, page, alarm and macro ids; whatever
// project replaces it, nothing is left to paste.
TEST(SelectionCommandsComposition, ReplacingTheProjectEmptiesTheClipboard) {
    TempFolder folder("clipboard");
    const std::filesystem::path other = folder.path() / "other.hmi";
    {
        // The inner block destroys this project before the replacements run; what the "open" case
        // needs from it is the saved file.
        RuntimeHmi saved(hmi::CreateDeviceSession);
        saved.NewProject();
        std::string error;
        ASSERT_TRUE(saved.SaveProject(other, error, HmiBackupPolicy{false, 0})) << error;
    }
    using Replace = std::function<bool(RuntimeHmi&)>;
    // Each replacement reports success as a bool, so a failed open stops the test and is not
    // mistaken for a cleared clipboard. The "open" case captures the path by reference, which is
    // sound because the path outlives this list.
    const std::vector<std::pair<const char*, Replace>> replacements = {
        {"open",
         [&](RuntimeHmi& h) {
             std::string error;
             return h.OpenProject(other, error);
         }},
        {"new",
         [](RuntimeHmi& h) {
             h.NewProject();
             return true;
         }},
        {"new on canvas",
         [](RuntimeHmi& h) {
             std::string message;
             return h.CreateProjectOnCanvas(0, 1024.0f, 768.0f, true, message);
         }},
    };
    for (const auto& [what, replace] : replacements) {
        SCOPED_TRACE(what);
        const std::unique_ptr<RuntimeHmi> hmi = MakeHmi();
        hmi->pages.clear();
        for (int id : {1, 2}) {
            HmiPage page;
            page.id = id;
            hmi->pages.push_back(page);
        }
        hmi->widgets.clear();
        hmi->current_page_id = 1;
        // The ids are set through the returned reference before Copy runs, so the copied button
        // already carries them.
        HmiWidget& button = PlaceWidget(*hmi, 1, 1, 100, 100);
        button.type = kHmiWidgetButton;
        button.tag_id = 7;
        button.click_tag_id = 7;
        button.click_macro_id = 3;
        hmi->editor_state->selected_widget_ids = {1};
        RunCommand(*hmi, HmiSelectionCommand::Copy);
        // An empty clipboard after the replacement means something only if the copy filled it
        // beforehand.
        ASSERT_EQ(hmi->editor_state->clipboard.size(), 1u);
        ASSERT_TRUE(replace(*hmi));
        EXPECT_TRUE(hmi->editor_state->clipboard.empty());
        // The count is taken after the replacement, since the new project may bring widgets of its
        // own. Paste must leave it unchanged as well as report no modification.
        const std::size_t widgets = hmi->widgets.size();
        EXPECT_FALSE(RunCommand(*hmi, HmiSelectionCommand::Paste));
        EXPECT_EQ(hmi->widgets.size(), widgets);
    }
}

}  // namespace
