/*
 * Fills a project file almost or exactly to its size limit and then tries each way of adding
 * something to it. A table gives the bytes left free, the start of the expected refusal and a
 * lambda that makes the attempt and fetches the message from wherever that command leaves it. One
 * loop prepares a fresh project for each row, runs it, and compares the records and the id
 * counters with those taken just before.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "comm/opc_session.h"
#include "editor/alarm_rule_adding.h"
#include "editor/array_copy.h"
#include "editor/designer_gestures.h"
#include "editor/designer_project.h"
#include "editor/device_panel_state.h"
#include "editor/devices/device_section.h"
#include "editor/devices/device_window.h"
#include "editor/editor_windows_test_host.h"
#include "editor/macro_adding.h"
#include "editor/page_commands.h"
#include "editor/placed_widget.h"
#include "editor/selection_commands.h"
#include "editor/tags/tag_panel_state.h"
#include "editor/tags/tag_window.h"
#include "editor/vector/vector_widget_operations.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "runtime/recipe_adding.h"

namespace {

// Compared besides the snapshot, so that a refused command which leaves the records alone but uses
// up an id is noticed too.
auto Counters(const HmiProjectModel& model) {
    return std::make_tuple(model.next_device_id, model.next_tag_id, model.next_widget_id, model.next_page_id,
                           model.next_alarm_id, model.next_recipe_id, model.next_restricted_macro_id,
                           model.next_visual_master_id);
}

// A project a few hundred bytes under the file limit (or at it, for the small records a new one
// adds): every way of adding to it is refused with the size the file would have, before
// anything changes. Each way is one the editor or the recipe page offers.
TEST(ProjectFileGrowth, AdditionsThatWouldPassTheFileLimitChangeNothing) {
    const struct {
        const char* name;
        // Bytes left below the limit when the command runs. With 0 the smallest record is already
        // too much; the copies get 400 because the record they repeat carries a long text.
        std::uintmax_t room;
        // How the message has to begin, not the whole of it.
        const char* refusal;
        std::function<void(DesignerProject&, std::string&)> run;
    } ways[] = {
        {"array copy", 400, "阵列复制未执行：",
         [](DesignerProject& p, std::string& message) {
             // Each copy repeats the widget's 300-character text, so a 3 by 3 grid goes far past
             // 400 bytes.
             EXPECT_FALSE(hmi::ArrayCopyWidgets(*p.model, *p.editor, 3, 3, 10, 10, 0, message));
         }},
        {"paste", 400, "粘贴未执行：",
         [](DesignerProject& p, std::string& message) {
             bool modified = false;
             // The copy has to come first, since the paste takes its content from the clipboard.
             // Neither call returns a message here; it is read from the editor state.
             hmi::RunSelectionCommand(*p.model, *p.editor, HmiSelectionCommand::Copy, modified);
             hmi::PasteClipboard(*p.model, *p.editor, modified);
             message = p.editor->designer_message;
         }},
        {"copy page", 400, "复制页面未执行：",
         [](DesignerProject& p, std::string& message) {
             EXPECT_FALSE(hmi::CopyPage(*p.model, *p.editor, p.model->current_page_id, message));
         }},
        {"copy recipe", 400, "未复制配方：复制后",
         [](DesignerProject& p, std::string& message) {
             // The recipe's description alone has 400 characters, so with its other fields a copy
             // cannot fit into the 400 bytes.
             int selected = 0;
             message = hmi::AddRecipeCopy(*p.model, 1, selected);
         }},
        {"new recipe", 0, "未新增配方：新增后",
         [](DesignerProject& p, std::string& message) {
             int selected = 0;
             message = hmi::AddNewRecipe(*p.model, selected);
         }},
        {"recipe parameter", 0, "未添加参数：添加后",
         [](DesignerProject& p, std::string& message) { message = hmi::AddRecipeItem(*p.model, 1); }},
        {"new page", 0, "新建页面未执行：",
         [](DesignerProject& p, std::string& message) { EXPECT_FALSE(hmi::AddNewPage(*p.model, *p.editor, message)); }},
        {"palette drop", 0, "放置控件未执行：",
         [](DesignerProject& p, std::string& message) {
             EXPECT_FALSE(hmi::DropPaletteWidget(*p.model, *p.editor, kHmiWidgetButton, 50, 50, message));
         }},
        {"vector symbol", 0, "插入后",
         [](DesignerProject& p, std::string& message) {
             EXPECT_FALSE(hmi::InsertVectorWidget(*p.model, *p.editor, 0, 50, 50, message));
         }},
        {"new tag", 0, "增加后",
         [](DesignerProject& p, std::string& message) {
             HmiTagPanelState panel;
             EXPECT_FALSE(hmi::AddNewTag(*p.model, panel));
             message = panel.import_status;
         }},
        {"node browser tag", 0, "加入后",
         [](DesignerProject& p, std::string& message) {
             HmiDevicePanelState panel;
             // The device is built here and handed over directly rather than taken from the model.
             HmiDevice device;
             device.id = 1;
             hmi::OpcBrowseItem item;
             item.node_id = "ns=2;s=Speed";
             item.display_name = "Speed";
             EXPECT_FALSE(AddOpcNodeTag(*p.model, panel, device, item));
             message = panel.message;
         }},
        {"new device", 0, "增加后",
         [](DesignerProject& p, std::string& message) {
             HmiDevicePanelState panel;
             EXPECT_FALSE(hmi::AddDevice(*p.model, panel));
             message = panel.message;
         }},
        {"alarm rule", 0, "新增后",
         [](DesignerProject& p, std::string& message) {
             TestEditorWindowsHost host(*p.model);
             bool modified = false;
             hmi::AddAlarmRule(*p.model, *p.editor, host, modified);
             EXPECT_FALSE(modified);
             message = p.editor->alarm_editor_message;
         }},
        {"string table entry", 0, "新增后",
         [](DesignerProject& p, std::string& message) {
             // Success would return the new entry's id, so 0 stands for the refusal, and the
             // reason is left in the model.
             EXPECT_EQ(p.model->AddLocalizedText(), 0);
             message = p.model->string_table_error;
         }},
        {"new action macro", 0, "新增后",
         [](DesignerProject& p, std::string& message) { message = hmi::AddNewMacro(*p.model); }},
        {"macro step", 0, "增加后",
         [](DesignerProject& p, std::string& message) {
             // The macro is the one added during preparation, before the file was filled.
             message = hmi::AddMacroStep(*p.model, p.model->restricted_macros.MutableAll().front());
         }},
        {"new visual master", 0, "创建后",
         [](DesignerProject& p, std::string& message) {
             EXPECT_EQ(p.model->CreateVisualMaster(1, "母版", message), 0);
         }},
    };
    // Each row gets its own project, so one attempt cannot use up room or ids of the next.
    for (const auto& way : ways) {
        DesignerProject project;
        project.model->widgets.clear();
        project.model->current_page_id = project.model->pages.front().id;
        // Places the only widget, which the copy, paste and visual master rows work on; it is
        // filled in through the returned reference.
        HmiWidget& widget = PlaceWidget(*project.model, 1, project.model->current_page_id, 10, 10);
        widget.text = std::string(300, 't');
        // A vector symbol, which a visual master can be made from.
        widget.type = kHmiWidgetImage;
        widget.vector_symbol = 0;
        project.editor->selected_widget_ids = {1};
        HmiRecipe recipe;
        recipe.id = 1;
        recipe.name = "配方 1";
        recipe.description = std::string(400, 'd');
        project.model->recipes.push_back(recipe);
        project.model->next_recipe_id = 2;
        // Adding a macro is itself subject to the limit, so it has to happen while there is still
        // room.
        ASSERT_TRUE(hmi::AddNewMacro(*project.model).empty());
        // The last change before the attempt: anything added after it would eat into the room the
        // row asks for.
        FillProjectFileTo(*project.model, way.room);
        // Both are taken after the filling, so that only the command itself can make a difference.
        const ProjectSnapshot before = project.model->CaptureSnapshot();
        const auto counters = Counters(*project.model);
        std::string message;
        way.run(project, message);
        // rfind with position 0 can only match at the very start, which makes this a test for a
        // prefix.
        EXPECT_EQ(message.rfind(way.refusal, 0), 0u) << way.name << ": " << message;
        // 64 × 1024 × 1024 = 67108864, so both figures in the message name the same limit.
        EXPECT_NE(message.find("超过 64MB 上限（67108864 字节）"), std::string::npos) << way.name << ": " << message;
        EXPECT_TRUE(project.model->CaptureSnapshot() == before) << way.name;
        EXPECT_TRUE(Counters(*project.model) == counters) << way.name << ": an id was taken";
    }
}

}  // namespace
