#pragma once

#include "model/project/project_model.h"

namespace hmi {

class RuntimeHost;
struct RuntimeState;

// The trend page "趋势记录": settings in the editor, live or recorded samples as a chart.
// `modified` is raised when the settings changed.
void DrawTrends(HmiProjectModel& model, RuntimeState& state, RuntimeHost& host, bool editing, bool& modified);

}  // namespace hmi
