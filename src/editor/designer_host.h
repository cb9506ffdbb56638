#pragma once

#include <string>

#include <imgui.h>

#include "display/hmi_image.h"
#include "model/records/all_records.h"

namespace hmi {

class FaceCache;
class RecordIndex;

// What the designer and its editing commands need from the rest of the program: the run and
// its look-ups, the other windows it opens, and the runtime display it draws its widgets with.
class DesignerHost {
public:
    virtual ~DesignerHost() = default;

    // ---- Field communication ----
    virtual bool CommunicationRunning() const = 0;
    virtual void StopCommunication() = 0;
    // A disconnected preview project, where configuration is never changed for the real line.
    virtual bool InOfflinePreview() const = 0;
    // The run's tag and device look-ups by id (null when none); valid until those lists change.
    virtual HmiTag* FindTag(int id) = 0;
    virtual const HmiTag* FindTagToRead(int id) = 0;
    // The index FindTagToRead looks tags up in, for loading a tag ahead of its look-up.
    virtual const RecordIndex& TagIndex() const = 0;
    virtual HmiDevice* FindDevice(int id) = 0;
    // A removed tag takes its queued operator write along.
    virtual void ForgetPendingWrite(int tag_id) = 0;
    // "返回视觉": back to the vision canvas.
    virtual void RequestVisionCanvas() = 0;

    // ---- Other windows ----
    virtual void OpenProperties(int widget_id) = 0;
    virtual void OpenImageResources() = 0;
    virtual void OpenComponentLibrary() = 0;
    virtual void OpenConnectionCheck() = 0;
    virtual void OpenBuildPrecheck() = 0;
    virtual void OpenOfflinePreview() = 0;

    // ---- Components and vector symbols placed on the page ----
    // Saves the selection as a component file, or inserts one at the designer's insert position.
    virtual void ComponentFileAction(bool save, bool& modified) = 0;
    // A component of the library being dragged towards the canvas.
    virtual bool ComponentDragged() const = 0;
    virtual void EndComponentDrag() = 0;
    // The dragged component as an independent copy at x, y; false with the reason otherwise.
    virtual bool DropDraggedComponent(float x, float y, std::string& message) = 0;
    virtual bool InsertVectorWidget(int symbol, float x, float y, std::string& message) = 0;

    // ---- Runtime display ----
    virtual FaceCache& DesignerFaces() = 0;
    virtual void DrawImage(const std::string& reference, int image_mode, ImVec2 min, ImVec2 max, bool placeholder) = 0;
    virtual void DrawAlarmTable(const HmiWidget& widget, float scale, bool preview) = 0;
    // The last picture of a vision flow's node; empty when there is none.
    virtual HmiImage VisionImage(int flow, int node) = 0;
    virtual std::string ResolveText(int text_id, const std::string& fallback) const = 0;
    virtual std::string WidgetText(const HmiWidget& widget) const = 0;
};

}  // namespace hmi
