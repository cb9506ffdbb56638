// The page designer: a frame of a 2,000-widget page while one widget is dragged (with the edit
// commit), an idle frame at the widget cap with and without its edit transaction, and a paste of
// 1,000 widgets; beside them an empty GUI frame and a plain copy of the same 1,000 widgets as
// anchors. Then the designer frame at the cap over the runtime page's mix of kinds, anchored by
// the runtime page frame of the same widgets.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "editor/editor_state.h"
#include "support/interface_font_gui.h"
#include "support/mixed_runtime_page.h"
#include "editor/selection_command.h"

namespace {

// The program's renderer takes draw lists past 64k vertices; so does this context.
struct DesignerGui : InterfaceFontGui {
    DesignerGui() { ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset; }
};

std::unique_ptr<RuntimeHmi> PageOf(int count) {
    auto hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    hmi->widgets.clear();
    hmi->current_page_id = hmi->pages.front().id;
    hmi->editor_state->canvas_fit_frames = 0;
    hmi->editor_state->designer_zoom = 0.6f;
    for (int i = 0; i < count; ++i) {
        HmiWidget widget;
        widget.id = i + 1;
        widget.page_id = hmi->current_page_id;
        widget.type = i % 16;
        widget.x = static_cast<float>((i * 37) % 1100);
        widget.y = static_cast<float>((i * 53) % 660);
        widget.width = 60;
        widget.height = 30;
        hmi->widgets.push_back(widget);
    }
    hmi->next_widget_id = count + 1;
    return hmi;
}

void DesignerFrame(RuntimeHmi& hmi, ImVec2 mouse, bool down, bool edit = true) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1400, 900));
    bool modified = false;
    if (edit) hmi.BeginEdit();
    hmi.DrawDesigner(modified);
    ImGui::Render();
}

void BM_EmptyGuiFrame(benchmark::State& state) {
    DesignerGui gui;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::Render();
    }
}
BENCHMARK(BM_EmptyGuiFrame)->Unit(benchmark::kMillisecond);

void BM_DesignerDragFrame2000(benchmark::State& state) {
    DesignerGui gui;
    auto hmi = PageOf(2000);
    hmi->editor_state->selected_widget_ids = {1};
    hmi->editor_state->primary_widget_id = 1;
    hmi->editor_state->designer_drag_mode = -1;
    hmi->editor_state->designer_drag_copies = {hmi->widgets.front()};
    DesignerFrame(*hmi, ImVec2(300, 300), true);
    float step = 0;
    for (auto _ : state) {
        step = step > 200 ? 0 : step + 1;
        DesignerFrame(*hmi, ImVec2(300 + step, 300 + step / 2), true);
        hmi->CommitEdit();
    }
}
BENCHMARK(BM_DesignerDragFrame2000)->Unit(benchmark::kMillisecond);

void BM_DesignerFrameAtCap(benchmark::State& state) {
    DesignerGui gui;
    auto hmi = PageOf(10000);
    for (auto _ : state) {
        DesignerFrame(*hmi, ImVec2(500, 500), false);
        hmi->CommitEdit();
    }
}
BENCHMARK(BM_DesignerFrameAtCap)->Unit(benchmark::kMillisecond);

// The same frame without the edit transaction: the designer's own share of it.
void BM_DesignerDrawingAtCap(benchmark::State& state) {
    DesignerGui gui;
    auto hmi = PageOf(10000);
    for (auto _ : state) DesignerFrame(*hmi, ImVec2(500, 500), false, false);
}
BENCHMARK(BM_DesignerDrawingAtCap)->Unit(benchmark::kMillisecond);

void BM_CopyThousandWidgets(benchmark::State& state) {
    auto hmi = PageOf(1000);
    for (auto _ : state) {
        std::vector<HmiWidget> copy = hmi->widgets;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyThousandWidgets)->Unit(benchmark::kMillisecond);

void BM_PasteThousandWidgets(benchmark::State& state) {
    auto hmi = PageOf(1000);
    hmi->editor_state->clipboard = hmi->widgets;
    for (auto _ : state) {
        state.PauseTiming();
        hmi->widgets.resize(1000);
        hmi->undo_stack.clear();
        state.ResumeTiming();
        bool modified = false;
        hmi->BeginEdit();
        hmi->RunSelectionCommand(HmiSelectionCommand::Paste, modified);
        hmi->CommitEdit();
    }
}
BENCHMARK(BM_PasteThousandWidgets)->Unit(benchmark::kMillisecond);

// The runtime page benchmark's page at the caps, as the designer shows it.
std::unique_ptr<RuntimeHmi> MixedPage() {
    auto hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    MakeMixedRuntimePage(*hmi, 10000, 10000);
    hmi->editor_state->canvas_fit_frames = 0;
    hmi->editor_state->designer_zoom = 0.6f;
    return hmi;
}

void BM_DesignerFrameMixedAtCap(benchmark::State& state) {
    DesignerGui gui;
    auto hmi = MixedPage();
    for (auto _ : state) {
        DesignerFrame(*hmi, ImVec2(500, 500), false);
        hmi->CommitEdit();
    }
}
BENCHMARK(BM_DesignerFrameMixedAtCap)->Unit(benchmark::kMillisecond);

// The anchor: the runtime page frame of the same widgets.
void BM_RuntimePageFrameMixedAtCap(benchmark::State& state) {
    DesignerGui gui;
    auto hmi = MixedPage();
    bool modified = false;
    for (auto _ : state) {
        ImGui::GetIO().MousePos = ImVec2(500, 500);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        hmi->DrawRuntimePage(false, modified, false);
        hmi->DrawPopupPage(false, modified);
        ImGui::Render();
    }
}
BENCHMARK(BM_RuntimePageFrameMixedAtCap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
