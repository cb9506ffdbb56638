#pragma once

#include <string>

class HmiProjectModel;

// The drag-and-drop payload of a library entry: its name's bytes and a terminating zero. The
// designer inserts from the library state's component_drag_path, not from the payload.
inline constexpr const char* kComponentDragPayload = "HMI_COMPONENT";

namespace hmi {

class ExchangeHost;
struct ComponentLibraryState;

// Selects the component and opens its file for the library window's offline preview.
void LoadComponentPreview(ComponentLibraryState& library, ExchangeHost& host, const std::string& name);

// The window "可复用组件库" while its open flag is set.
void DrawComponentLibrary(HmiProjectModel& model, ComponentLibraryState& library, ExchangeHost& host, bool& modified);

}  // namespace hmi
