// The theme is rebuilt and applied every frame, and status texts are corrected for contrast as
// they are drawn: both must stay far below a frame's budget.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "window/appearance_settings.h"
#include "window/theme_colors.h"
#include "window/theme_style.h"

namespace {

class GuiContext {
public:
    GuiContext() : context_(ImGui::CreateContext()) { ImGui::GetIO().IniFilename = nullptr; }
    ~GuiContext() { ImGui::DestroyContext(context_); }

private:
    ImGuiContext* context_;
};

void ApplyThemeEveryFrame(benchmark::State& state) {
    GuiContext context;
    AppearanceSettings().preset = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ApplyThemeStyle();
        benchmark::DoNotOptimize(ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
    }
}
BENCHMARK(ApplyThemeEveryFrame)->Arg(0)->Arg(2);

void ReadableStatusColour(benchmark::State& state) {
    GuiContext context;
    AppearanceSettings().preset = 0;
    ApplyThemeStyle();
    // A light yellow on the light theme needs several moves toward black.
    const ImVec4 warning(1.0f, 0.85f, 0.3f, 1.0f);
    for (auto _ : state) benchmark::DoNotOptimize(ReadableColor(warning));
}
BENCHMARK(ReadableStatusColour);

}  // namespace

BENCHMARK_MAIN();
