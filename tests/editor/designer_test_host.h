#pragma once

#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "display/display_state.h"
#include "display/display_test_host.h"
#include "display/runtime_display.h"
#include "editor/designer_host.h"
#include "editor/editor_state.h"
#include "editor/properties/property_panel.h"
#include "editor/vector/vector_widget_operations.h"
#include "model/project/project_model.h"
#include "model/project/project_model_test_support.h"
#include "runtime/record_index.h"

// The designer's port over a bare project model and the editor's state: records are found in the
// model, widgets and pictures are drawn by the runtime display's own functions as in the program,
// the vector library and the property panel are the editor's own, and what the designer asks of
// the rest of the program is recorded by name in `calls`.
class TestDesignerHost final : public hmi::DesignerHost {
public:
    TestDesignerHost(HmiProjectModel& model, hmi::EditorState& editor)
        : model_(model), editor_(editor), display_host_(model) {}

    bool CommunicationRunning() const override { return communication_running; }
    void StopCommunication() override {
        Record("StopCommunication");
        communication_running = false;
    }
    bool InOfflinePreview() const override { return offline_preview; }
    HmiTag* FindTag(int id) override {
        return model_.tags.FindIf([id](const HmiTag& tag) { return tag.id == id; });
    }
    const HmiTag* FindTagToRead(int id) override {
        return tag_index_.Find(std::as_const(model_.tags), id, model_.Revisions()[RecordCollection::Tags]);
    }
    const hmi::RecordIndex& TagIndex() const override { return tag_index_; }
    HmiDevice* FindDevice(int id) override {
        return model_.devices.FindIf([id](const HmiDevice& device) { return device.id == id; });
    }
    void ForgetPendingWrite(int) override { Record("ForgetPendingWrite"); }
    void RequestVisionCanvas() override { Record("RequestVisionCanvas"); }

    void OpenProperties(int widget_id) override { hmi::OpenProperties(editor_, widget_id); }
    void OpenImageResources() override { Record("OpenImageResources"); }
    void OpenComponentLibrary() override { Record("OpenComponentLibrary"); }
    void OpenConnectionCheck() override { Record("OpenConnectionCheck"); }
    void OpenBuildPrecheck() override { Record("OpenBuildPrecheck"); }
    void OpenOfflinePreview() override { Record("OpenOfflinePreview"); }

    void ComponentFileAction(bool, bool&) override { Record("ComponentFileAction"); }
    bool ComponentDragged() const override { return !component_drag_path.empty(); }
    void EndComponentDrag() override { component_drag_path.clear(); }
    bool DropDraggedComponent(float, float, std::string&) override {
        Record("DropDraggedComponent");
        return false;
    }
    bool InsertVectorWidget(int symbol, float x, float y, std::string& message) override {
        return hmi::InsertVectorWidget(model_, editor_, symbol, x, y, message);
    }

    hmi::FaceCache& DesignerFaces() override { return display.designer_faces; }
    void DrawImage(const std::string& reference, int image_mode, ImVec2 min, ImVec2 max, bool placeholder) override {
        hmi::DrawImage(model_, display, reference, image_mode, min, max, placeholder);
    }
    void DrawAlarmTable(const HmiWidget& widget, float scale, bool preview) override {
        hmi::DrawAlarmTable(model_, display_host_, widget, scale, preview);
    }
    HmiImage VisionImage(int, int) override { return {}; }
    std::string ResolveText(int text_id, const std::string& fallback) const override {
        return hmi::ResolveText(model_, text_id, fallback);
    }
    std::string WidgetText(const HmiWidget& widget) const override { return hmi::WidgetText(model_, widget); }

    bool communication_running = false;
    bool offline_preview = false;
    // The library component being dragged towards the canvas; empty when none.
    std::string component_drag_path;
    // The display's state the designer's previews and pictures are drawn with.
    hmi::DisplayState display;
    std::vector<std::string> calls;

private:
    void Record(const char* call) { calls.emplace_back(call); }

    HmiProjectModel& model_;
    hmi::EditorState& editor_;
    TestDisplayHost display_host_;
    hmi::RecordIndex tag_index_;
};

// A project model with the editor's state and the designer's port: what one designer draws from.
struct DesignerPage : TestProjectModel {
    hmi::EditorState editor;
    TestDesignerHost host{*this, editor};
};
