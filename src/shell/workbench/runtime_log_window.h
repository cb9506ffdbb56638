#pragma once

#include "shell/workbench/workspace_regions.h"

class HmiLogger;

// The runtime log window. In the editor view "运行日志" sits in the workspace's bottom region
// (region given) or keeps where the user left it (custom layout, region null); in the runtime
// view "运行日志##runtime" always floats, 720 x 300 when it first shows.
struct RuntimeLogPlacement {
    const WorkspaceRect* region = nullptr;     // placed there every frame
    const WorkspaceRect* first_use = nullptr;  // where it starts when the layout file has no place
};

void DrawRuntimeLogWindow(HmiLogger& logger, bool editor_view, bool& open, const RuntimeLogPlacement& placement);

// The colour a recent log line is drawn in: red for an error, orange for a warning.
enum class LogLineTone { plain, warning, error };
LogLineTone ToneOfLogLine(const char* line);
