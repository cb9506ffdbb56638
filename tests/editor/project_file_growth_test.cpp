#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/array_copy.h"
#include "editor/designer_project.h"
#include "editor/page_commands.h"
#include "editor/placed_widget.h"
#include "editor/selection_commands.h"
#include "model/project/project_model_test_support.h"

namespace {

// A project a few hundred bytes under the file limit: every command that adds widgets is refused
// with the size the file would have, before anything changes.
TEST(ProjectFileGrowth, CommandsThatWouldPassTheFileLimitChangeNothing) {
    const struct {
        const char* name;
        const char* refusal;
        std::function<void(DesignerProject&, std::string&)> run;
    } commands[] = {
        {"array copy", "阵列复制未执行：",
         [](DesignerProject& p, std::string& message) {
             EXPECT_FALSE(hmi::ArrayCopyWidgets(*p.model, *p.editor, 3, 3, 10, 10, 0, message));
         }},
        {"paste", "粘贴未执行：",
         [](DesignerProject& p, std::string& message) {
             bool modified = false;
             hmi::RunSelectionCommand(*p.model, *p.editor, HmiSelectionCommand::Copy, modified);
             hmi::PasteClipboard(*p.model, *p.editor, modified);
             message = p.editor->designer_message;
         }},
        {"copy page", "复制页面未执行：",
         [](DesignerProject& p, std::string& message) {
             EXPECT_FALSE(hmi::CopyPage(*p.model, *p.editor, p.model->current_page_id, message));
         }},
    };
    for (const auto& command : commands) {
        DesignerProject project;
        project.model->widgets.clear();
        project.model->current_page_id = project.model->pages.front().id;
        HmiWidget& widget = PlaceWidget(*project.model, 1, project.model->current_page_id, 10, 10);
        widget.text = std::string(300, 't');
        project.editor->selected_widget_ids = {1};
        FillProjectFileTo(*project.model, 400);
        const ProjectSnapshot before = project.model->CaptureSnapshot();
        std::string message;
        command.run(project, message);
        EXPECT_EQ(message.rfind(command.refusal, 0), 0u) << command.name << ": " << message;
        EXPECT_NE(message.find("超过 64MB 上限（67108864 字节）"), std::string::npos)
            << command.name << ": " << message;
        EXPECT_TRUE(project.model->CaptureSnapshot() == before) << command.name;
    }
}

}  // namespace
