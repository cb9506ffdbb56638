#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "checks/check_issues.h"
#include "checks/check_windows_host.h"
#include "checks/check_windows_state.h"
#include "comm/device_packs.h"
#include "model/project/project_model.h"

namespace hmi {

// The check windows, drawn by the workspace; each returns at once while its open flag is clear.
void DrawConnectionCheck(HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host);
void DrawBuildPrecheck(HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host);
void DrawCommDiagnostics(HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host);
void DrawDevicePackageCatalog(CheckWindowsState& state);
void DrawDeviceReport(const HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host);

// The project as the checker and the pre-run check see it, vision bindings judged against the
// vision link's latest keys.
std::vector<HmiCheckIssue> CompileProject(const HmiProjectModel& project, const CheckWindowsHost& host);
std::vector<HmiPrecheckIssue> PrecheckProject(const HmiProjectModel& project, const CheckWindowsHost& host);

// The communication diagnostics report of the running lanes and the PLC tags.
bool ExportCommDiagnosticsCsv(const HmiProjectModel& project, CheckWindowsHost& host,
                              const std::filesystem::path& target, std::string& error);
// The field acceptance checklist: save dialog, build and write; the result in the status.
void ExportAcceptanceChecklistCsv(const HmiProjectModel& project, CheckWindowsState& state, CheckWindowsHost& host);
// The catalogue's offline address trial for one pack: sets the trial result.
void RunOfflineAddressTrial(CheckWindowsState& state, const DriverDescriptor& pack);

}  // namespace hmi
