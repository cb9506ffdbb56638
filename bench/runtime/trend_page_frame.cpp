/*
 * Times how long the trend page takes to build its draw lists, with no window or renderer behind
 * it. The GUI context and the sample data are set up once, then each iteration runs one NewFrame,
 * DrawTrends and Render cycle on that same state.
 */
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <vector>

#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"
#include "runtime/trend_page.h"
#include "support/live_trend_samples.h"

namespace {

// One whole frame of the trend page over 10000 live samples of 16 tags, drawn into a headless
// GUI context: the page's own CPU time, without the renderer's.
void TrendPageFrame10000(benchmark::State& state) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without an ini file, no saved window layout is loaded or written.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 800.0f);
    io.DeltaTime = 1.0f / 60.0f;
    // Lets a draw list with 16-bit indices go past 65536 vertices by using vertex offsets.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Builds the font atlas, which NewFrame needs; the returned pixels are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    {
        RuntimeFixture runtime;
        runtime.state.show_trends = true;
        runtime.model.trend.interval_ms = 100;
        const std::vector<hmi::TrendSample> live = LiveTrendSamples(10000);
        runtime.state.trend_live.assign(live.begin(), live.end());
        bool modified = false;
        for (auto _ : state) {
            ImGui::NewFrame();
            hmi::DrawTrends(runtime.model, runtime.state, runtime.host, false, modified);
            ImGui::Render();
            benchmark::DoNotOptimize(ImGui::GetDrawData());
        }
    }
    ImGui::DestroyContext(context);
}
BENCHMARK(TrendPageFrame10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
