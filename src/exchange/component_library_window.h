#pragma once

#include <string>

class RuntimeHmi;

// The drag-and-drop payload of a library entry: its name's bytes and a terminating zero. The
// designer inserts from RuntimeHmi::component_drag_path, not from the payload.
inline constexpr const char* kComponentDragPayload = "HMI_COMPONENT";

// Selects the component and opens its file for the library window's offline preview.
void LoadComponentPreview(RuntimeHmi& hmi, const std::string& name);
