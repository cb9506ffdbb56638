#pragma once

#include <string>

class HmiProjectModel;

namespace hmi {

// The window "外观母版": the workspace calls it in editing frames; it draws while the model's
// show_visual_masters is set. The operations run on the designer's primary selected widget and
// the master selected in the list; each change is one undo step of its own, and a refusal lands
// in the model's master_message.
void DrawVisualMasters(HmiProjectModel& model, int primary_widget_id, bool& modified);

}  // namespace hmi

// The operations that ask for confirmation first.
enum class MasterOperation { none, link, update, remove };

// What the window keeps between frames beside the project model.
struct VisualMasterWindowState {
    int shown_master_id = -1;  // the master whose name the name field was last filled with
    MasterOperation pending = MasterOperation::none;
    int pending_widget_id = 0;
    int pending_master_id = 0;
};

VisualMasterWindowState& VisualMasterWindow();

// What a button of the window needs selected before it can act: the designer's primary widget
// on the current page, a master of the list, or both.
enum class MasterSelectionNeed { widget, master, widget_and_master };

// "" when the selection meets the need; otherwise the tooltip of the disabled button, saying
// what to select first.
std::string MissingMasterSelection(const HmiProjectModel& hmi, int primary_widget_id, MasterSelectionNeed need);

// Fills the name field with the selected master's name whenever the selection changed.
void SyncMasterNameField(HmiProjectModel& hmi, VisualMasterWindowState& state);

// "由所选创建": on success the new master becomes the selected one.
void CreateMasterFromSelection(HmiProjectModel& hmi, int primary_widget_id, bool& modified);

// "重命名": the selected master takes the name field's text.
void RenameSelectedMaster(HmiProjectModel& hmi, bool& modified);

// "解除所选": unlinks the selected widget at once.
void UnlinkSelectedWidget(HmiProjectModel& hmi, int primary_widget_id, bool& modified);

// "确认执行" of the confirmation popup. A link without a selected master (id 0) is refused
// rather than taken as an unlink.
void RunMasterOperation(HmiProjectModel& hmi, MasterOperation operation, int widget_id, int master_id, bool& modified);

// The list row of a master: its name, "  · ", the number of linked widgets and " 个关联控件".
std::string MasterListLine(const std::string& name, int links);

// The name of the designer's primary selected widget when it lies on the current page, else
// "未选择".
std::string SelectedWidgetCaption(const HmiProjectModel& hmi, int primary_widget_id);
