// The designer's member functions, each handed to the editor's own functions with the editor's
// state and the designer's port.
#include <exception>
#include <memory>
#include <string>

#include "app/designer_host.h"
#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "display/display_state.h"
#include "editor/address_replace_apply.h"
#include "editor/address_replace_window.h"
#include "editor/appearance_unify.h"
#include "editor/array_copy.h"
#include "editor/batch_tools_window.h"
#include "editor/designer_gestures.h"
#include "editor/designer_menus.h"
#include "editor/designer_rehearsal.h"
#include "editor/designer_window.h"
#include "editor/direct_address_tags.h"
#include "editor/editor_state.h"
#include "editor/page_commands.h"
#include "editor/palette_window.h"
#include "editor/selection_commands.h"
#include "editor/undo_keys.h"
#include "editor/widget_arrange.h"
#include "editor/widget_locate.h"
#include "model/logging/hmi_logger.h"
#include "runtime/runtime_state.h"

// Carries out the designer's editing, drawing and gesture commands by passing this model and,
// where needed, editor_state to free functions. Selection and gesture progress therefore outlive a
// call only in those two, while the port is a local rebuilt for each call that needs it. A
// modified flag goes through by reference and is neither set nor cleared here, so its value is up
// to the editor function. The hmi:: prefix matters: inside a member, the bare name would find the
// member itself. Opening the offline preview is the exception, as it does its work here.
bool RuntimeHmi::LocateWidget(int widget_id, int property_page) {
    return hmi::LocateWidget(*this, *editor_state, widget_id, property_page);
}

void RuntimeHmi::RunUndoKeys(bool& modified) { hmi::RunUndoKeys(*this, modified); }

bool RuntimeHmi::UnifySelectedAppearance() { return hmi::UnifySelectedAppearance(*this, *editor_state); }

void RuntimeHmi::AlignSelectedWidgets(int mode, bool& modified) {
    hmi::AlignSelectedWidgets(*this, *editor_state, mode, modified);
}

void RuntimeHmi::DistributeSelectedWidgets(bool horizontal, bool& modified) {
    hmi::DistributeSelectedWidgets(*this, *editor_state, horizontal, modified);
}

void RuntimeHmi::DrawBatchTools(bool& modified) { hmi::DrawBatchTools(*this, *editor_state, modified); }

bool RuntimeHmi::ArrayCopyWidgets(int copies, int per_row, float horizontal_spacing, float vertical_spacing,
                                  int address_step, std::string& message) {
    return hmi::ArrayCopyWidgets(*this, *editor_state, copies, per_row, horizontal_spacing, vertical_spacing,
                                 address_step, message);
}

bool RuntimeHmi::AddNewPage(std::string& message) { return hmi::AddNewPage(*this, *editor_state, message); }

bool RuntimeHmi::CopyPage(int page_id, std::string& message) {
    return hmi::CopyPage(*this, *editor_state, page_id, message);
}

bool RuntimeHmi::DeletePage(int page_id) { return hmi::DeletePage(*this, *editor_state, page_id); }

void RuntimeHmi::RunSelectionCommand(HmiSelectionCommand command, bool& modified) {
    hmi::RunSelectionCommand(*this, *editor_state, command, modified);
}

void RuntimeHmi::PasteClipboard(bool& modified) { hmi::PasteClipboard(*this, *editor_state, modified); }

HmiWidget* RuntimeHmi::FindWidget(int id) { return hmi::FindWidget(*this, id); }

// The hit test gets no editor_state, so the current selection can't change which widget is found;
// the handle lookups below do get it.
int RuntimeHmi::DesignerWidgetAt(float x, float y) const { return hmi::DesignerWidgetAt(*this, x, y); }

const HmiWidget* RuntimeHmi::DesignerHandleWidget() const { return hmi::DesignerHandleWidget(*this, *editor_state); }

int RuntimeHmi::DesignerHandleAt(float x, float y) const { return hmi::DesignerHandleAt(*this, *editor_state, x, y); }

// A gesture runs press, drag, release, and its progress has to be kept in editor_state or the
// model between these calls. Only the drag step has a modified flag, so a caller can't learn of a
// change from press or release through one.
void RuntimeHmi::PressDesigner(float x, float y, bool ctrl) { hmi::PressDesigner(*this, *editor_state, x, y, ctrl); }

void RuntimeHmi::DragDesigner(float x, float y, bool& modified) {
    hmi::DragDesigner(*this, *editor_state, x, y, modified);
}

void RuntimeHmi::ReleaseDesigner(float x, float y) { hmi::ReleaseDesigner(*this, *editor_state, x, y); }

void RuntimeHmi::CancelDesignerGesture() {
    AppDesignerHost host(*this);
    hmi::CancelDesignerGesture(*this, *editor_state, host);
}

bool RuntimeHmi::RightClickDesigner(float x, float y) { return hmi::RightClickDesigner(*this, *editor_state, x, y); }

void RuntimeHmi::NudgeSelection(float dx, float dy, bool& modified) {
    hmi::NudgeSelection(*this, *editor_state, dx, dy, modified);
}

void RuntimeHmi::InheritLastWidgetStyle(HmiWidget& widget) { hmi::InheritLastWidgetStyle(*this, widget); }

bool RuntimeHmi::DropPaletteWidget(int type, float x, float y, std::string& message) {
    return hmi::DropPaletteWidget(*this, *editor_state, type, x, y, message);
}

// The widget is const and nothing is returned, so the caller's result comes back through field,
// which the editor function may overwrite in place.
void RuntimeHmi::EnsureDirectAddressTag(const HmiWidget& widget, int& field, int device_id, const std::string& area,
                                        int number, bool writable, const char* suffix) {
    AppDesignerHost host(*this);
    hmi::EnsureDirectAddressTag(*this, *editor_state, host, widget, field, device_id, area, number, writable, suffix);
}

void RuntimeHmi::SyncDirectAddressTags(HmiWidget& widget) {
    AppDesignerHost host(*this);
    hmi::SyncDirectAddressTags(*this, *editor_state, host, widget);
}

void RuntimeHmi::SyncAllDirectAddressTags() {
    AppDesignerHost host(*this);
    hmi::SyncAllDirectAddressTags(*this, *editor_state, host);
}

bool RuntimeHmi::RemoveOrphanDirectAddressTags() { return hmi::RemoveOrphanDirectAddressTags(*this); }

// Changes nothing in this object: it is const and reads just the selected ids from the editor
// state. Its result is what ApplyAddressReplace takes, without the request, so a changed request
// needs a new preview before it has any effect.
HmiAddressReplacePreview RuntimeHmi::PreviewAddressReplace(const HmiAddressReplaceRequest& request) const {
    return hmi::PreviewAddressReplace(*this, editor_state->selected_widget_ids, request);
}

bool RuntimeHmi::ApplyAddressReplace(const HmiAddressReplacePreview& preview, std::string& message) {
    AppDesignerHost host(*this);
    return hmi::ApplyAddressReplace(*this, *editor_state, host, preview, message);
}

void RuntimeHmi::DrawAddressReplace(bool& modified) {
    AppDesignerHost host(*this);
    hmi::DrawAddressReplace(*this, *editor_state, host, modified);
}

// A whole second project, so it is composed here rather than in the editor.
void RuntimeHmi::OpenOfflinePreview() {
    // Built up in a local and moved into the member only once fully set up, so an exception at any
    // step before that leaves the member untouched.
    std::unique_ptr<RuntimeHmi> preview;
    try {
        // The session factory is passed as a function, so the preview is given none of this
        // object's existing sessions.
        preview = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    } catch (const std::exception& error) {
        // The last preview stays as it was.
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HmiEditor",
                                    std::string("offline_preview_failed ") + error.what());
        return;
    }
    // The content comes from this object's present state, not from the project file.
    preview->ApplySnapshot(CaptureSnapshot());
    // Set after the snapshot is applied, so that step can't override it and the preview starts on
    // the page current here.
    preview->current_page_id = current_page_id;
    // This flag and the next are set on the preview's own state objects; those of this object keep
    // their values.
    preview->runtime_state->offline_preview = true;
    preview->editor_state->preview_window_open = true;
    // No login and no accounts: every role check passes, so every page and action can be tried.
    HmiAccessConfig open_access;
    open_access.enabled = false;
    open_access.idle_minutes = 10;
    preview->runtime_state->access_session.ApplyConfig(open_access);
    // Assigned from this object, so the preview loads images the same way rather than with
    // whatever its constructor set up.
    preview->display_state->load_image = display_state->load_image;
    preview->SetProjectFile(ProjectFile());
    // Replacing the pointer releases an earlier preview, so nothing may hold on to a pointer into
    // the old one across this call. The local is empty from here on.
    offline_preview_instance = std::move(preview);
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HmiEditor", "offline_preview_opened");
}

void RuntimeHmi::ShowDesignerPage(int page_id) { hmi::ShowDesignerPage(*this, *editor_state, page_id); }

void RuntimeHmi::DrawDesignerMenus(bool& modified) {
    AppDesignerHost host(*this);
    hmi::DrawDesignerMenus(*this, *editor_state, host, modified);
}

void RuntimeHmi::DrawDesignerContextMenus(bool& modified) {
    AppDesignerHost host(*this);
    hmi::DrawDesignerContextMenus(*this, *editor_state, host, modified);
}

// The two open flags are references like modified, so the palette can change the caller's window
// flags directly.
void RuntimeHmi::DrawPalette(bool& modified, bool& devices_open, bool& tags_open) {
    AppDesignerHost host(*this);
    hmi::DrawPalette(*this, *editor_state, host, modified, devices_open, tags_open);
}

void RuntimeHmi::DrawPageManager(bool& modified) { hmi::DrawPageManager(*this, *editor_state, modified); }

void RuntimeHmi::RunDesignerKeys(bool& modified) {
    AppDesignerHost host(*this);
    hmi::RunDesignerKeys(*this, *editor_state, host, modified);
}

void RuntimeHmi::DrawDesigner(bool& modified) {
    AppDesignerHost host(*this);
    hmi::DrawDesigner(*this, *editor_state, host, modified);
}

// Goes to the function for faces, despite the page in its own name. It has no modified flag, so
// the caller gets no report of a project change from it.
void RuntimeHmi::RehearseDesignerPage() {
    AppDesignerHost host(*this);
    hmi::RehearseDesignerFaces(*this, *editor_state, host);
}
