#pragma once

#include "shell/workbench/workspace_regions.h"

class RuntimeHmi;

// What the workspace keeps between frames beside the application object.
struct WorkspaceState {
    int layout_preset = kLayoutPresetStandard;  // the workbench's choice, 0..3 (3: the user's own)
    bool help_open = false;
    bool editing = false;          // this frame is an editing frame
    bool runtime_changed = false;  // this frame's runtime tick changed something shown
    bool has_log_region = false;   // the log has a region of its own this frame
    WorkspaceRegions regions;      // this frame's regions
};

// Per-frame inputs, all owned by the frame loop.
struct WorkspaceFrame {
    bool editor_mode = true;
    bool* devices_open = nullptr;
    bool* tags_open = nullptr;
    bool* modified = nullptr;
};

// One frame of the workspace: decides editing or runtime frame, brackets an editing frame in
// one edit transaction (opened at the start, committed at the end of the first frame with no
// active item and the left mouse button up, so a whole drag is one undo step), stops field
// communication while editing, places the editor's windows in their regions (every frame for
// the recommended layouts; only where the layout file has no place yet for the user's own)
// and draws every panel in a fixed order. A runtime frame runs the runtime tick once; an edit
// still open when frames stop being editing frames is committed then, before runtime state
// moves under it.
void DrawWorkspace(RuntimeHmi& hmi, WorkspaceState& state, const WorkspaceFrame& frame);

// Editing frame: the editor view and the engineer role.
bool IsEditingFrame(const RuntimeHmi& hmi, bool editor_mode);
