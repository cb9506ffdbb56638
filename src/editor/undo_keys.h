#pragma once

#include "model/project/project_model.h"

namespace hmi {

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo, unless a text field takes the keys.
void RunUndoKeys(HmiProjectModel& model, bool& modified);

}  // namespace hmi
