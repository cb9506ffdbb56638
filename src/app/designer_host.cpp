/*
 * Carries the designer's requests to the application object and to the state of the runtime,
 * display, check windows and component library. Opening a window means setting flags that are
 * acted on later, while drawing, text and lookups are forwarded directly. The component drag is
 * shared state: a non-empty component_drag_path means a drag is under way, and the methods that
 * test, drop and end it work on that one string.
 */
#include "app/designer_host.h"
#include "app/exchange_host.h"

#include "checks/check_windows_state.h"
#include "display/display_state.h"
#include "exchange/component_file.h"
#include "exchange/component_library_state.h"
#include "runtime/runtime_state.h"

bool AppDesignerHost::CommunicationRunning() const { return hmi_.runtime_state->communication_on; }

void AppDesignerHost::StopCommunication() { hmi_.SetRunning(false); }

bool AppDesignerHost::InOfflinePreview() const { return hmi_.runtime_state->offline_preview; }

HmiTag* AppDesignerHost::FindTag(int id) { return hmi_.FindTag(id); }

const HmiTag* AppDesignerHost::FindTagToRead(int id) { return hmi_.FindTagToRead(id); }

const hmi::RecordIndex& AppDesignerHost::TagIndex() const { return hmi_.runtime_state->tag_index; }

HmiDevice* AppDesignerHost::FindDevice(int id) { return hmi_.FindDevice(id); }

// Removes just the bookkeeping entry keyed by this tag id; nothing is sent to a device from here.
void AppDesignerHost::ForgetPendingWrite(int tag_id) { hmi_.runtime_state->pending_writes.erase(tag_id); }

void AppDesignerHost::RequestVisionCanvas() { hmi_.runtime_state->canvas_requested = true; }

void AppDesignerHost::OpenProperties(int widget_id) { hmi_.OpenProperties(widget_id); }

void AppDesignerHost::OpenImageResources() { hmi_.display_state->image_resources_open = true; }

void AppDesignerHost::OpenComponentLibrary() {
    // The rescan flag is raised with the open flag, so asking again while the window is already
    // open still requests a fresh scan.
    hmi_.component_library->component_library_open = hmi_.component_library->component_library_rescan = true;
}

void AppDesignerHost::OpenConnectionCheck() {
    // Two flags again: one shows the window, the other asks for a run, and the request is raised
    // even if the window was already open.
    hmi_.check_windows->connection_check_open = hmi_.check_windows->connection_check_requested = true;
}

void AppDesignerHost::OpenBuildPrecheck() {
    hmi_.check_windows->build_precheck_open = hmi_.check_windows->build_precheck_requested = true;
}

void AppDesignerHost::OpenOfflinePreview() { hmi_.OpenOfflinePreview(); }

void AppDesignerHost::ComponentFileAction(bool save, bool& modified) {
    // The exchange host is a local over the same application object and ends with this call. The
    // leading :: below selects the free function; without it the name would find this
    // two-parameter member, which does not accept four arguments.
    AppExchangeHost host(hmi_);
    ::ComponentFileAction(hmi_, host, save, modified);
}

bool AppDesignerHost::ComponentDragged() const { return !hmi_.component_library->component_drag_path.empty(); }

void AppDesignerHost::EndComponentDrag() { hmi_.component_library->component_drag_path.clear(); }

bool AppDesignerHost::DropDraggedComponent(float x, float y, std::string& message) {
    // The path is passed on without a test for empty and is not cleared here, so the caller checks
    // ComponentDragged first and calls EndComponentDrag afterwards.
    AppExchangeHost host(hmi_);
    return InsertComponentFile(hmi_, host, hmi_.component_library->component_drag_path, x, y, message);
}

bool AppDesignerHost::InsertVectorWidget(int symbol, float x, float y, std::string& message) {
    return hmi_.InsertVectorWidget(symbol, x, y, message);
}

hmi::FaceCache& AppDesignerHost::DesignerFaces() { return hmi_.display_state->designer_faces; }

void AppDesignerHost::DrawImage(const std::string& reference, int image_mode, ImVec2 min, ImVec2 max,
                                bool placeholder) {
    hmi_.DrawImage(reference, image_mode, min, max, placeholder);
}

void AppDesignerHost::DrawAlarmTable(const HmiWidget& widget, float scale, bool preview) {
    hmi_.DrawAlarmTable(widget, scale, preview);
}

HmiImage AppDesignerHost::VisionImage(int flow, int node) {
    // vision_image is a callable that may be unset, and calling an empty std::function would
    // throw, so a default HmiImage is returned instead.
    return hmi_.display_state->vision_image ? hmi_.display_state->vision_image(flow, node) : HmiImage{};
}

std::string AppDesignerHost::ResolveText(int text_id, const std::string& fallback) const {
    return hmi_.ResolveText(text_id, fallback);
}

std::string AppDesignerHost::WidgetText(const HmiWidget& widget) const { return hmi_.WidgetText(widget); }
