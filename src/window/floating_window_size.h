#pragma once

#include <imgui.h>

// The first size of a floating window: the wanted size, shrunk where needed so that a window at the
// library's first place, 60 pixels in from the main viewport's corner, ends inside the viewport and
// its lower edge and resize grip stay reachable in a small main window.
ImVec2 FloatingWindowSize(ImVec2 wanted);
