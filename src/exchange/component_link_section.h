#pragma once

class HmiProjectModel;
struct HmiWidget;
namespace hmi {
struct ComponentLibraryState;
}

// The property panel's section for a widget linked to a library component: where it comes from,
// one checkbox per appearance group to hold locally, and the detach button. Draws nothing for a
// widget that is not linked. `modified` is raised when the detach changed the project.
void DrawComponentLinkSection(HmiProjectModel& model, hmi::ComponentLibraryState& library, HmiWidget& widget,
                              bool& modified);
