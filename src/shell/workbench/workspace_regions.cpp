/*
 * Divides the work area into the editor's docked regions: WorkspaceArea takes off the command bar,
 * PresetFractions gives the shares and CutWorkspaceRegions applies them.
 */
#include "shell/workbench/workspace_regions.h"

#include <algorithm>

LayoutFractions PresetFractions(int preset) {
    switch (preset) {
    case kLayoutPresetParametersFirst: return {0.22f, 0.35f, 0.22f};
    case kLayoutPresetWideCanvas: return {0.14f, 0.22f, 0.16f};
    // The user's own layout (3) also lands here.
    default: return {0.18f, 0.28f, 0.20f};
    }
}

WorkspaceRegions CutWorkspaceRegions(const WorkspaceRect& workspace, const LayoutFractions& fractions,
                                     bool with_bottom) {
    WorkspaceRegions regions;
    const float left_width = workspace.width * fractions.left;
    regions.palette = {workspace.x, workspace.y, left_width, workspace.height};

    const float rest_x = workspace.x + left_width;
    const float rest_width = workspace.width - left_width;
    // The share is of the rest, not the whole: a width of 1000 in the standard shares gives 180
    // left, 229.6 right and 590.4 centre.
    const float right_width = rest_width * fractions.right;
    const float centre_width = rest_width - right_width;
    regions.properties = {rest_x + centre_width, workspace.y, right_width, workspace.height};

    regions.designer = {rest_x, workspace.y, centre_width, workspace.height};
    if (with_bottom) {
        const float bottom_height = workspace.height * fractions.bottom;
        regions.designer.height = workspace.height - bottom_height;
        regions.log = {rest_x, workspace.y + regions.designer.height, centre_width, bottom_height};
    }
    return regions;
}

WorkspaceRect WorkspaceArea(float work_x, float work_y, float work_width, float work_height, float command_bar_height) {
    // A work height of 100 under a bar of 52 leaves 48, so 80 is used and the area ends 32 below
    // the work area.
    return {work_x, work_y + command_bar_height, work_width,
            std::max(kMinWorkspaceHeight, work_height - command_bar_height)};
}
