#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/app_test_support.h"
#include "model/records/enumerations.h"
#include "editor/editor_state.h"
#include "editor/batch_tool_settings.h"

namespace {

constexpr const char* kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" viewBox=\"0 0 200 100\">"
    "<rect x=\"10\" y=\"10\" width=\"50\" height=\"30\" fill=\"#336699\"/></svg>";

// One image widget, selected, on the current page, as an engineer would have it.
std::unique_ptr<RuntimeHmi> EditedProject() {
    std::unique_ptr<RuntimeHmi> hmi = MakeHmi();
    hmi->NewProject();
    HmiWidget widget;
    widget.id = 1;
    widget.type = kHmiWidgetImage;
    widget.vector_symbol = 0;
    widget.page_id = hmi->current_page_id;
    widget.component_source = "泵组";
    widget.component_instance_id = 1;
    widget.component_slot = 0;
    hmi->widgets.push_back(widget);
    hmi->next_widget_id = 2;
    hmi->editor_state->selected_widget_ids = {1};
    hmi->editor_state->primary_widget_id = 1;
    hmi->undo_stack.clear();
    return hmi;
}

// Commands that record their own undo step in the middle of a frame: each must tell that it
// changed the project and leave the frame's transaction open, so that an edit made later in the
// same frame is recorded (and marks the project) as well.
TEST(OwnEditSteps, CommandsLeaveLaterEditsOfTheFrameRecorded) {
    using Command = std::function<bool(RuntimeHmi&)>;
    std::string message;
    const std::vector<std::pair<const char*, Command>> commands = {
        {"detach component", [&](RuntimeHmi& h) { return h.DetachComponentLink(1, message); }},
        {"apply picture", [](RuntimeHmi& h) { return h.SetImageReference("images/pump.png"); }},
        {"insert vector", [&](RuntimeHmi& h) { return h.InsertVectorWidget(0, 10.0f, 10.0f, message); }},
        {"replace vector", [&](RuntimeHmi& h) { return h.ReplaceVectorSymbol(1, 1, message); }},
        {"array copy", [&](RuntimeHmi& h) { return h.ArrayCopyWidgets(2, 3, 120.0f, 80.0f, 0, message); }},
        {"unify appearance",
         [](RuntimeHmi& h) {
             HmiWidget wider = h.widgets.front();
             wider.id = 2;
             wider.width += 100.0f;
             h.widgets.push_back(wider);
             h.editor_state->selected_widget_ids = {2, 1};
             h.editor_state->batch_tools->unify_size = true;
             return h.UnifySelectedAppearance();
         }},
        {"svg import", [&](RuntimeHmi& h) { return h.ImportEditableSvg(kSvg, message); }},
        {"visual master", [&](RuntimeHmi& h) { return h.CreateVisualMaster(1, "泵", message) > 0; }},
        {"string table entry", [](RuntimeHmi& h) { return h.AddLocalizedText() > 0; }},
    };
    for (const auto& [what, command] : commands) {
        SCOPED_TRACE(what);
        std::unique_ptr<RuntimeHmi> hmi = EditedProject();
        hmi->BeginEdit();
        ASSERT_TRUE(command(*hmi)) << message;
        const std::size_t steps = hmi->undo_stack.size();
        EXPECT_GE(steps, 1u) << "the command is an undo step";
        hmi->pages.MutableAll().front().name = "later in the frame";
        EXPECT_TRUE(hmi->CommitEdit()) << "the later edit is recorded";
        EXPECT_EQ(hmi->undo_stack.size(), steps + 1);
        ASSERT_TRUE(hmi->Undo());
        EXPECT_NE(hmi->pages.front().name, "later in the frame");
    }
}

}  // namespace
