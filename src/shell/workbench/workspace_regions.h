#pragma once

// The fixed regions of the editor workspace: the palette on the left, the properties on the
// right, the runtime log below the designer, the designer in the centre. Each cut takes its
// share of what it is cut from: the left from the whole, the right from the rest, the bottom
// from the centre column.

struct WorkspaceRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct LayoutFractions {
    float left;
    float right;
    float bottom;
};

inline constexpr int kLayoutPresetStandard = 0;
inline constexpr int kLayoutPresetParametersFirst = 1;
inline constexpr int kLayoutPresetWideCanvas = 2;
inline constexpr int kLayoutPresetCustom = 3;

// Standard for any value other than 1 and 2.
LayoutFractions PresetFractions(int preset);

struct WorkspaceRegions {
    WorkspaceRect palette;
    WorkspaceRect properties;
    WorkspaceRect designer;
    WorkspaceRect log;  // empty (zero size) without a bottom region
};

// with_bottom: the program runs as its own workbench and docks the log below the designer.
WorkspaceRegions CutWorkspaceRegions(const WorkspaceRect& workspace, const LayoutFractions& fractions,
                                     bool with_bottom);

// The main viewport's work area below the command bar (when there is one), never lower than
// 80 pixels.
WorkspaceRect WorkspaceArea(float work_x, float work_y, float work_width, float work_height, float command_bar_height);

inline constexpr float kMinWorkspaceHeight = 80.0f;
inline constexpr float kCommandBarBaseHeight = 52.0f;
