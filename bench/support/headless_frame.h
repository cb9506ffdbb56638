#pragma once

#include <benchmark/benchmark.h>
#include <imgui.h>

// One frame of the current GUI context around `draw`, its draw data kept from the optimiser.
template <typename Draw>
void HeadlessFrame(Draw draw) {
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData());
}
