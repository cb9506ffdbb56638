/*
 * Turns the designer's calls into calls on free functions of the runtime, the editor and the
 * display, handing over the project model and whichever state object the function needs. The host
 * holds nothing but references, so what one call changes, such as a request flag or a dropped
 * pending write, is there for the next call to see in the shared state. Calls that would need a
 * component library or a further window do nothing or answer false.
 */
#pragma once

#include <string>

#include <imgui.h>

#include "display/display_host.h"
#include "display/display_state.h"
#include "display/runtime_display.h"
#include "editor/designer_host.h"
#include "editor/editor_state.h"
#include "editor/properties/property_panel.h"
#include "model/project/project_model.h"
#include "runtime/run_control.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_tick.h"

// The designer's host as the program's adapter serves it: records found through the runtime's
// indexes, widgets and pictures drawn by the runtime display's own functions over its state. The
// component library, the vector symbols and the other windows it opens are not reached by a
// benchmark and do nothing.
class DesignerBenchHost final : public hmi::DesignerHost {
public:
    // Only references are kept, so the six objects have to outlive this host, and a benchmark that
    // swaps one of them for another object needs a new host.
    DesignerBenchHost(HmiProjectModel& model, hmi::EditorState& editor, hmi::RuntimeState& runtime,
                      hmi::RuntimeHost& runtime_host, hmi::DisplayState& display, hmi::DisplayHost& display_host)
        : model_(model),
          editor_(editor),
          runtime_(runtime),
          runtime_host_(runtime_host),
          display_(display),
          display_host_(display_host) {}

    bool CommunicationRunning() const override { return runtime_.communication_on; }
    // The stop goes through the runtime's own function rather than by clearing communication_on,
    // and it is the one call here that needs runtime_host_.
    void StopCommunication() override { hmi::SetRunning(model_, runtime_, runtime_host_, false); }
    bool InOfflinePreview() const override { return runtime_.offline_preview; }
    HmiTag* FindTag(int id) override { return hmi::FindTag(model_, runtime_, id); }
    const HmiTag* FindTagToRead(int id) override { return hmi::FindTagToRead(model_, runtime_, id); }
    const hmi::RecordIndex& TagIndex() const override { return runtime_.tag_index; }
    HmiDevice* FindDevice(int id) override { return hmi::FindDevice(model_, runtime_, id); }
    // Entries are filed by tag id, and erasing an id that has none changes nothing, so the caller
    // need not ask first whether a write is pending.
    void ForgetPendingWrite(int tag_id) override { runtime_.pending_writes.erase(tag_id); }
    // Only raises a flag in the runtime state. No method of this host lowers it, so it stays up
    // from one iteration to the next unless other code clears it.
    void RequestVisionCanvas() override { runtime_.canvas_requested = true; }

    void OpenProperties(int widget_id) override { hmi::OpenProperties(editor_, widget_id); }
    void OpenImageResources() override { display_.image_resources_open = true; }
    void OpenComponentLibrary() override {}
    void OpenConnectionCheck() override {}
    void OpenBuildPrecheck() override {}
    void OpenOfflinePreview() override {}

    void ComponentFileAction(bool, bool&) override {}
    bool ComponentDragged() const override { return false; }
    void EndComponentDrag() override {}
    // Agrees with ComponentDragged above: with no drag under way there is nothing to drop, and the
    // string argument is left as the caller passed it.
    bool DropDraggedComponent(float, float, std::string&) override { return false; }
    bool InsertVectorWidget(int, float, float, std::string&) override { return false; }

    hmi::FaceCache& DesignerFaces() override { return display_.designer_faces; }
    void DrawImage(const std::string& reference, int image_mode, ImVec2 min, ImVec2 max, bool placeholder) override {
        hmi::DrawImage(model_, display_, reference, image_mode, min, max, placeholder);
    }
    void DrawAlarmTable(const HmiWidget& widget, float scale, bool preview) override {
        hmi::DrawAlarmTable(model_, display_host_, widget, scale, preview);
    }
    HmiImage VisionImage(int flow, int node) override {
        // The callback is optional, so it is tested before it is called; without one, any flow and
        // node give a default-constructed HmiImage.
        return display_.vision_image ? display_.vision_image(flow, node) : HmiImage{};
    }
    std::string ResolveText(int text_id, const std::string& fallback) const override {
        return hmi::ResolveText(model_, text_id, fallback);
    }
    std::string WidgetText(const HmiWidget& widget) const override { return hmi::WidgetText(model_, widget); }

private:
    HmiProjectModel& model_;
    hmi::EditorState& editor_;
    hmi::RuntimeState& runtime_;
    hmi::RuntimeHost& runtime_host_;
    hmi::DisplayState& display_;
    hmi::DisplayHost& display_host_;
};
