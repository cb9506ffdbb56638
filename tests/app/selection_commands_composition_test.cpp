/*
 * Checks that a widget copied in one project cannot be pasted after another project takes its
 * place. One project file is saved first to serve the open case; then, for each way of replacing,
 * a new program gets a button, copies it and swaps its project. The clipboard must then be empty,
 * and a paste must report no modification and leave the widget count as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "editor/editor_state.h"
#include "editor/placed_widget.h"
#include "editor/selection_command.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"
#include "support/temp_folder.h"

namespace {

// The flag starts false, so a true result means the command itself set it; the paste check relies
// on this.
bool RunCommand(RuntimeHmi& hmi, HmiSelectionCommand command) {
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
        // The inner scope destroys the saving program before any case opens its file.
        RuntimeHmi saved(hmi::CreateDeviceSession);
        saved.NewProject();
        std::string error;
        ASSERT_TRUE(saved.SaveProject(other, error, HmiBackupPolicy{false, 0})) << error;
    }
    using Replace = std::function<bool(RuntimeHmi&)>;
    const std::vector<std::pair<const char*, Replace>> replacements = {
        {"open", [&](RuntimeHmi& h) {
             std::string error;
             return h.OpenProject(other, error);
         }},
        {"new", [](RuntimeHmi& h) {
             h.NewProject();
             return true;
         }},
        {"new on canvas", [](RuntimeHmi& h) {
             std::string message;
             return h.CreateProjectOnCanvas(0, 1024.0f, 768.0f, true, message);
         }},
    };
    for (const auto& [what, replace] : replacements) {
        SCOPED_TRACE(what);
        // A new program for each case keeps one replacement's clipboard and project from reaching
        // the next.
        const std::unique_ptr<RuntimeHmi> hmi = MakeHmi();
        hmi->pages.clear();
        for (int id : {1, 2}) {
            HmiPage page;
            page.id = id;
            hmi->pages.push_back(page);
        }
        hmi->widgets.clear();
        hmi->current_page_id = 1;
        HmiWidget& button = PlaceWidget(*hmi, 1, 1, 100, 100);
        button.type = kHmiWidgetButton;
        button.tag_id = 7;
        button.click_tag_id = 7;
        button.click_macro_id = 3;
        hmi->editor_state->selected_widget_ids = {1};
        RunCommand(*hmi, HmiSelectionCommand::Copy);
        // Without a filled clipboard here, the emptiness check after the replacement would pass
        // without proving anything.
        ASSERT_EQ(hmi->editor_state->clipboard.size(), 1u);
        ASSERT_TRUE(replace(*hmi));
        EXPECT_TRUE(hmi->editor_state->clipboard.empty());
        // Counted after the replacement, so widgets the new project may bring along do not disturb
        // the comparison.
        const std::size_t widgets = hmi->widgets.size();
        EXPECT_FALSE(RunCommand(*hmi, HmiSelectionCommand::Paste));
        EXPECT_EQ(hmi->widgets.size(), widgets);
    }
}

}  // namespace
