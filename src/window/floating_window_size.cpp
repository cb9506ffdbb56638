#include "window/floating_window_size.h"

#include <algorithm>

namespace {

// Where the library puts a window that has no position yet, from the viewport's corner.
constexpr float kFirstWindowInset = 60.0f;
// Below this a window is too small to use; a tiny main window gets this much and scrolls instead.
constexpr float kSmallestSide = 240.0f;

float Fit(float wanted, float viewport_side) {
    return std::min(wanted, std::max(kSmallestSide, viewport_side - kFirstWindowInset));
}

}  // namespace

ImVec2 FloatingWindowSize(ImVec2 wanted) {
    const ImVec2 viewport = ImGui::GetMainViewport()->Size;
    return ImVec2(Fit(wanted.x, viewport.x), Fit(wanted.y, viewport.y));
}
