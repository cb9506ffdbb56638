#include <algorithm>

#include "app/runtime_hmi.h"

void RuntimeHmi::SetEditorLayoutPreset(int preset) {
    // 0 standard, 1 parameters first, 2 wide canvas; the custom layout is never rebuilt.
    editor_layout_preset = std::clamp(preset, 0, 2);
    editor_layout_preset_changed = true;
}
