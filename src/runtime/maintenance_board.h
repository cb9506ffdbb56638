#pragma once

#include "model/project/project_model.h"

namespace hmi {

class RuntimeHost;
struct HealthFigures;
struct RuntimeState;

// The read-only maintenance board: channels, data quality, alarms, vision, device health.
void DrawMaintenanceBoard(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host);
// The health snapshot of the figures into a new report file the operator chooses.
void ExportHealthSnapshot(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                          const HealthFigures& figures);

}  // namespace hmi
