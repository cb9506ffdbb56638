#pragma once

#include <string>

#include "editor/editor_state.h"
#include "model/project/project_model.h"

namespace hmi {

// Multiplies the selected widgets of the current page in a grid, stepping their direct
// addresses by `address_step` per copy; all copies or none, one undo step.
bool ArrayCopyWidgets(HmiProjectModel& model, EditorState& state, int copies, int per_row, float horizontal_spacing,
                      float vertical_spacing, int address_step, std::string& message);
// The write side of the address step: the write address moved by step · copy after the range,
// device and address checks; false with the reason otherwise.
bool IncrementDirectAddress(const HmiProjectModel& model, int copy, int step, HmiWidget& widget, std::string& message);

}  // namespace hmi
