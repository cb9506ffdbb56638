/*
 * Declares the adapter through which the designer reaches the rest of the program. It keeps no
 * state beyond a reference to the application object, so what one call changes there is seen by
 * the next call and by other adapters over the same object.
 */
#pragma once

#include "app/runtime_hmi.h"
#include "editor/designer_host.h"

// The designer's port over the application object: each request goes to the subsystem that
// owns it.
class AppDesignerHost final : public hmi::DesignerHost {
public:
    // The application object is borrowed, not owned, and must outlive this host.
    explicit AppDesignerHost(RuntimeHmi& hmi) : hmi_(hmi) {}

    bool CommunicationRunning() const override;
    void StopCommunication() override;
    bool InOfflinePreview() const override;
    HmiTag* FindTag(int id) override;
    const HmiTag* FindTagToRead(int id) override;
    // Hands out a reference to the index in the runtime state, not a snapshot.
    const hmi::RecordIndex& TagIndex() const override;
    HmiDevice* FindDevice(int id) override;
    void ForgetPendingWrite(int tag_id) override;
    void RequestVisionCanvas() override;

    void OpenProperties(int widget_id) override;
    void OpenImageResources() override;
    void OpenComponentLibrary() override;
    void OpenConnectionCheck() override;
    void OpenBuildPrecheck() override;
    void OpenOfflinePreview() override;

    void ComponentFileAction(bool save, bool& modified) override;
    // A drag runs from a non-empty path to EndComponentDrag; dropping does not end it by itself.
    bool ComponentDragged() const override;
    void EndComponentDrag() override;
    bool DropDraggedComponent(float x, float y, std::string& message) override;
    bool InsertVectorWidget(int symbol, float x, float y, std::string& message) override;

    hmi::FaceCache& DesignerFaces() override;
    void DrawImage(const std::string& reference, int image_mode, ImVec2 min, ImVec2 max, bool placeholder) override;
    void DrawAlarmTable(const HmiWidget& widget, float scale, bool preview) override;
    // Gives a default image when no vision image source is set.
    HmiImage VisionImage(int flow, int node) override;
    std::string ResolveText(int text_id, const std::string& fallback) const override;
    std::string WidgetText(const HmiWidget& widget) const override;

private:
    RuntimeHmi& hmi_;
};
