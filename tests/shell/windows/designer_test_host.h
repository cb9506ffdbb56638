/*
 * Answers the calls that drawing code makes to its host, using a caller's project model in place
 * of a running program. Only the tag and device look-ups read that model; the other calls return a
 * constant, hand back part of their arguments or do nothing.
 */
#pragma once

#include <string>

#include "display/face_cache.h"
#include "editor/designer_host.h"
#include "model/project/project_model.h"

// The rest of the program as the designer sees it, for drawing the designer alone: no run, no
// other windows, nothing dragged, look-ups in the model, texts as the widgets hold them.
class QuietDesignerHost final : public hmi::DesignerHost {
public:
    // The model is kept by reference: it must outlive this host, and later edits to it are seen by
    // the next look-up.
    explicit QuietDesignerHost(HmiProjectModel& model) : model_(model) {}

    bool CommunicationRunning() const override { return false; }
    void StopCommunication() override {}
    bool InOfflinePreview() const override { return false; }
    HmiTag* FindTag(int id) override {
        return model_.tags.FindIf([id](const HmiTag& tag) { return tag.id == id; });
    }
    // Goes through FindTag, so both look-ups agree on the tag an id stands for.
    const HmiTag* FindTagToRead(int id) override { return FindTag(id); }
    HmiDevice* FindDevice(int id) override {
        return model_.devices.FindIf([id](const HmiDevice& device) { return device.id == id; });
    }
    void ForgetPendingWrite(int) override {}
    void RequestVisionCanvas() override {}
    void OpenProperties(int) override {}
    void OpenImageResources() override {}
    void OpenComponentLibrary() override {}
    void OpenConnectionCheck() override {}
    void OpenBuildPrecheck() override {}
    void OpenOfflinePreview() override {}
    // The flag passed by reference is left as the caller set it.
    void ComponentFileAction(bool, bool&) override {}
    bool ComponentDragged() const override { return false; }
    void EndComponentDrag() override {}
    bool DropDraggedComponent(float, float, std::string&) override { return false; }
    bool InsertVectorWidget(int, float, float, std::string&) override { return false; }
    // The cache is a member, so faces stay available from one frame to the next.
    hmi::FaceCache& DesignerFaces() override { return faces_; }
    void DrawImage(const std::string&, int, ImVec2, ImVec2, bool) override {}
    void DrawAlarmTable(const HmiWidget&, float, bool) override {}
    HmiImage VisionImage(int, int) override { return {}; }
    // The text id is ignored.
    std::string ResolveText(int, const std::string& fallback) const override { return fallback; }
    std::string WidgetText(const HmiWidget& widget) const override { return widget.text; }

private:
    HmiProjectModel& model_;
    hmi::FaceCache faces_;
};
