#pragma once

#include <imgui.h>

// The main viewport's work area as this frame has built it so far: below a main menu bar drawn
// earlier in the same frame. The library's own work area follows only from the next frame on,
// which would place the first frame's windows under the menu bar.
struct WorkArea {
    ImVec2 position;
    ImVec2 size;
};

WorkArea CurrentWorkArea();
