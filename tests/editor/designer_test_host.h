#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/face_cache.h"
#include "editor/designer_host.h"
#include "model/project/project_model.h"

// The designer's port over a bare project model: tags and devices are found in the model itself,
// the run is a flag, and what the designer asks of the other windows is recorded by name in `calls`.
class TestDesignerHost final : public hmi::DesignerHost {
public:
    explicit TestDesignerHost(HmiProjectModel& model) : model_(model) {}

    bool communication_running = false;
    bool offline_preview = false;
    // Tag ids whose queued operator write the designer let go of.
    std::set<int> forgotten_writes;
    std::vector<std::string> calls;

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
        return std::as_const(model_.tags).FindIf([id](const HmiTag& tag) { return tag.id == id; });
    }
    HmiDevice* FindDevice(int id) override {
        return model_.devices.FindIf([id](const HmiDevice& device) { return device.id == id; });
    }
    void ForgetPendingWrite(int tag_id) override { forgotten_writes.insert(tag_id); }
    void RequestVisionCanvas() override { Record("RequestVisionCanvas"); }

    void OpenProperties(int) override { Record("OpenProperties"); }
    void OpenImageResources() override { Record("OpenImageResources"); }
    void OpenComponentLibrary() override { Record("OpenComponentLibrary"); }
    void OpenConnectionCheck() override { Record("OpenConnectionCheck"); }
    void OpenBuildPrecheck() override { Record("OpenBuildPrecheck"); }
    void OpenOfflinePreview() override { Record("OpenOfflinePreview"); }

    void ComponentFileAction(bool, bool&) override { Record("ComponentFileAction"); }
    bool ComponentDragged() const override { return false; }
    void EndComponentDrag() override { Record("EndComponentDrag"); }
    bool DropDraggedComponent(float, float, std::string&) override { return Record("DropDraggedComponent"); }
    bool InsertVectorWidget(int, float, float, std::string&) override { return Record("InsertVectorWidget"); }

    hmi::FaceCache& DesignerFaces() override { return faces_; }
    void DrawImage(const std::string&, int, ImVec2, ImVec2, bool) override { Record("DrawImage"); }
    void DrawAlarmTable(const HmiWidget&, float, bool) override { Record("DrawAlarmTable"); }
    HmiImage VisionImage(int, int) override { return {}; }
    std::string ResolveText(int, const std::string& fallback) const override { return fallback; }
    std::string WidgetText(const HmiWidget& widget) const override { return widget.text; }

private:
    bool Record(const char* call) {
        calls.emplace_back(call);
        return true;
    }

    HmiProjectModel& model_;
    hmi::FaceCache faces_;
};
