#pragma once

struct HmiAppearanceSettings;

// The window "外观与主题". The frame loop draws it every frame (after the workspace) while
// AppearanceWindowOpen() is set. A change is saved once no GUI item is active, so a slider or
// colour drag is written when it ends, not in every frame of it.
void DrawAppearanceWindow();

// "恢复灰蓝默认": preset 0, custom background off, background RGB(237, 241, 246), scale 1.0.
void RestoreDefaultAppearance(HmiAppearanceSettings& settings);
