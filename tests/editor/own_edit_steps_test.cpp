/*
 * Runs each editing command inside an open edit transaction, as a frame of the editor would, and
 * then makes one more edit before the commit. The command has to leave at least one undo step of
 * its own, and the later edit has to become exactly one further step that can be undone alone. The
 * commands sit in a table of lambdas that share one signature, and each runs on a freshly built
 * project.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/display_test_host.h"
#include "display/runtime_display.h"
#include "editor/appearance_unify.h"
#include "editor/array_copy.h"
#include "editor/batch_tool_settings.h"
#include "editor/editor_state.h"
#include "editor/vector/vector_widget_operations.h"
#include "exchange/component_library.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"

namespace {

// A single filled rectangle gives the import one shape to turn into something editable.
constexpr const char* kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" viewBox=\"0 0 200 100\">"
    "<rect x=\"10\" y=\"10\" width=\"50\" height=\"30\" fill=\"#336699\"/></svg>";

// One image widget, selected, on the current page, as an engineer would have it, with the
// editor's state and the picture window's port over it.
struct EditedProject {
    EditedProject() {
        model->NewProject();
        HmiWidget widget;
        widget.id = 1;
        widget.type = kHmiWidgetImage;
        widget.vector_symbol = 0;
        widget.page_id = model->current_page_id;
        // The component fields make the widget a linked one, so that the detach command has a link
        // to cut.
        widget.component_source = "泵组";
        widget.component_instance_id = 1;
        widget.component_slot = 0;
        model->widgets.push_back(widget);
        model->next_widget_id = 2;
        editor.selected_widget_ids = {1};
        editor.primary_widget_id = 1;
        display.primary_widget = 1;
        // Building the project must not count as an undo step, or the check for at least one step
        // could pass without the command recording any.
        model->undo_stack.clear();
    }

    // Declared before display, which is built from *model; members are initialised in this order.
    std::unique_ptr<TestProjectModel> model = MakeModel();
    hmi::EditorState editor;
    TestDisplayHost display{*model};
};

// Commands that record their own undo step in the middle of a frame: each must tell that it
// changed the project and leave the frame's transaction open, so that an edit made later in the
// same frame is recorded (and marks the project) as well.
TEST(OwnEditSteps, CommandsLeaveLaterEditsOfTheFrameRecorded) {
    using Command = std::function<bool(EditedProject&)>;
    // The lambdas capture this by reference, so it has to outlive the table; it also explains a
    // failed command in the assertion below.
    std::string message;
    const std::vector<std::pair<const char*, Command>> commands = {
        {"detach component", [&](EditedProject& p) { return hmi::DetachComponentLink(*p.model, 1, message); }},
        {"apply picture",
         [](EditedProject& p) { return hmi::SetImageReference(*p.model, p.display, "images/pump.png"); }},
        {"insert vector",
         [&](EditedProject& p) { return hmi::InsertVectorWidget(*p.model, p.editor, 0, 10.0f, 10.0f, message); }},
        {"replace vector", [&](EditedProject& p) { return hmi::ReplaceVectorSymbol(*p.model, 1, 1, message); }},
        {"array copy",
         [&](EditedProject& p) { return hmi::ArrayCopyWidgets(*p.model, p.editor, 2, 3, 120.0f, 80.0f, 0, message); }},
        {"unify appearance",
         [](EditedProject& p) {
             // A copy rather than a reference, because push_back may move the widgets. Being 100
             // wider than widget 1, it gives the size unification something to change.
             HmiWidget wider = p.model->widgets.front();
             wider.id = 2;
             wider.width += 100.0f;
             p.model->widgets.push_back(wider);
             p.editor.selected_widget_ids = {2, 1};
             p.editor.batch_tools->unify_size = true;
             return hmi::UnifySelectedAppearance(*p.model, p.editor);
         }},
        {"svg import", [&](EditedProject& p) { return hmi::ImportEditableSvg(*p.model, p.editor, kSvg, message); }},
        {"visual master", [&](EditedProject& p) { return p.model->CreateVisualMaster(1, "泵", message) > 0; }},
        {"string table entry", [](EditedProject& p) { return p.model->AddLocalizedText() > 0; }},
    };
    for (const auto& [what, command] : commands) {
        SCOPED_TRACE(what);
        EditedProject project;
        HmiProjectModel& model = *project.model;
        model.BeginEdit();
        ASSERT_TRUE(command(project)) << message;
        // Counted after the command, so the later edit is measured on top of however many steps
        // the command recorded.
        const std::size_t steps = model.undo_stack.size();
        EXPECT_GE(steps, 1u) << "the command is an undo step";
        model.pages.MutableAll().front().name = "later in the frame";
        EXPECT_TRUE(model.CommitEdit()) << "the later edit is recorded";
        EXPECT_EQ(model.undo_stack.size(), steps + 1);
        // One undo may take back the page name only; the command's own steps stay on the stack.
        ASSERT_TRUE(model.Undo());
        EXPECT_NE(model.pages.front().name, "later in the frame");
    }
}

}  // namespace
