// The page designer: a frame of a 2,000-widget page while one widget is dragged (with the edit
// commit), an idle frame at the widget cap with and without its edit transaction, and a paste of
// 1,000 widgets; beside them an empty GUI frame and, in alternating turns with the paste, a plain
// copy of the same 1,000 widgets as anchors. Then the designer frame at the cap over the runtime
// page's mix of kinds, anchored by the runtime page frame of the same widgets. The frames from a
// page's open to settled, with the project's first edit transaction, are each timed alone, in a
// fresh program and a warm one, apart from the steady frames after them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "display/runtime_display.h"
#include "editor/designer_rehearsal.h"
#include "editor/designer_window.h"
#include "editor/editor_state.h"
#include "editor/selection_command.h"
#include "editor/selection_commands.h"
#include "support/alternating_turns.h"
#include "support/interface_font_gui.h"
#include "support/mixed_runtime_page.h"
#include "support/open_to_settled.h"
#include "support/page_bench_project.h"
#include "support/spread_widgets.h"

namespace {

// The program's renderer takes draw lists past 64k vertices; so does this context.
struct DesignerGui : InterfaceFontGui {
    DesignerGui() { ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset; }
};

std::unique_ptr<PageBenchProject> PageOf(int count) {
    auto page = std::make_unique<PageBenchProject>();
    HmiProjectModel& model = page->model;
    model.widgets.clear();
    model.current_page_id = model.pages.front().id;
    page->editor.canvas_fit_frames = 0;
    page->editor.designer_zoom = 0.6f;
    AddSpreadWidgets(model, count, kSixteenKinds, 60.0f, 30.0f, 1100.0f, 660.0f);
    model.next_widget_id = count + 1;
    page->Open();
    return page;
}

void DesignerFrame(PageBenchProject& page, ImVec2 mouse, bool down, bool edit = true) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1400, 900));
    bool modified = false;
    if (edit) page.model.BeginEdit();
    hmi::DrawDesigner(page.model, page.editor, page.designer_host, modified);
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
    auto page = PageOf(2000);
    page->editor.selected_widget_ids = {1};
    page->editor.primary_widget_id = 1;
    page->editor.designer_drag_mode = -1;
    page->editor.designer_drag_copies = {page->model.widgets.front()};
    do DesignerFrame(*page, ImVec2(300, 300), true);
    while (page->display.designer_faces.deferred() > 0);
    float step = 0;
    for (auto _ : state) {
        step = step > 200 ? 0 : step + 1;
        DesignerFrame(*page, ImVec2(300 + step, 300 + step / 2), true);
        page->model.CommitEdit();
    }
}
BENCHMARK(BM_DesignerDragFrame2000)->Unit(benchmark::kMillisecond);

// An idle frame with its edit transaction, as the workbench runs one every frame.
void IdleFrame(PageBenchProject& page) {
    DesignerFrame(page, ImVec2(500, 500), false);
    page.model.CommitEdit();
}

// The designer's previews rehearsed for the canvas of its last frame.
void RehearseDesigner(PageBenchProject& page) {
    hmi::RehearseDesignerFaces(page.model, page.editor, page.designer_host);
}

// The frames that open the page, until they have recorded every preview: the steady frames
// start after them.
void OpenPage(PageBenchProject& page) {
    do IdleFrame(page);
    while (page.display.designer_faces.deferred() > 0);
}

void BM_DesignerFrameAtCap(benchmark::State& state) {
    DesignerGui gui;
    auto page = PageOf(10000);
    OpenPage(*page);
    for (auto _ : state) IdleFrame(*page);
}
BENCHMARK(BM_DesignerFrameAtCap)->Unit(benchmark::kMillisecond);

bool PreviewsSettled(const PageBenchProject& page) { return page.display.designer_faces.deferred() == 0; }

// The frames from the page's open to settled at the cap, with the project's first edit
// transaction, in a fresh program and a warm one; anchored by a page of 300 widgets.
void BM_DesignerOpenFresh(benchmark::State& state) {
    RunFreshOpens(state, "designer_" + std::to_string(state.range(0)));
}
BENCHMARK(BM_DesignerOpenFresh)->ArgName("widgets")->Arg(300)->Arg(10000)->Iterations(kOpenRuns);

void BM_DesignerOpenWarm(benchmark::State& state) {
    const int widgets = static_cast<int>(state.range(0));
    RunWarmOpens<DesignerGui>(
        state, OpenedAsTheWorkbenchOpens([widgets] { return PageOf(widgets); }, IdleFrame, RehearseDesigner), IdleFrame,
        PreviewsSettled);
}
BENCHMARK(BM_DesignerOpenWarm)->ArgName("widgets")->Arg(300)->Arg(10000)->Iterations(kOpenRuns);

// The same frame without the edit transaction: the designer's own share of it.
void BM_DesignerDrawingAtCap(benchmark::State& state) {
    DesignerGui gui;
    auto page = PageOf(10000);
    OpenPage(*page);
    for (auto _ : state) DesignerFrame(*page, ImVec2(500, 500), false, false);
}
BENCHMARK(BM_DesignerDrawingAtCap)->Unit(benchmark::kMillisecond);

// The paste in alternating turns with its anchor, a plain copy of the same 1,000 widgets.
void BM_PasteThousandWidgets(benchmark::State& state) {
    auto page = PageOf(1000);
    HmiProjectModel& model = page->model;
    page->editor.clipboard = model.widgets;
    RunAlternatingTurns(
        state, {"paste", "copy"},
        // The project as before the paste, its history too: the edit history's shared copy of the
        // pasted widgets would otherwise be let go inside the next paste's turn, which in the program
        // an undo step holds on to.
        [&] {
            model.widgets.resize(1000);
            model.StartHistory();
        },
        [&] {
            bool modified = false;
            model.BeginEdit();
            hmi::RunSelectionCommand(model, page->editor, HmiSelectionCommand::Paste, modified);
            model.CommitEdit();
        },
        [&] {
            std::vector<HmiWidget> copy = page->editor.clipboard;
            benchmark::DoNotOptimize(copy.data());
        });
    if (model.widgets.size() != 2000) state.SkipWithError("the paste did not add the 1,000 widgets");
}
BENCHMARK(BM_PasteThousandWidgets)->Unit(benchmark::kMillisecond);

// The runtime page benchmark's page at the caps, as the designer shows it.
std::unique_ptr<PageBenchProject> MixedPage() {
    auto page = std::make_unique<PageBenchProject>();
    MakeMixedRuntimePage(page->model, 10000, 10000);
    page->Open();
    page->editor.canvas_fit_frames = 0;
    page->editor.designer_zoom = 0.6f;
    return page;
}

void BM_DesignerFrameMixedAtCap(benchmark::State& state) {
    DesignerGui gui;
    auto page = MixedPage();
    OpenPage(*page);
    for (auto _ : state) IdleFrame(*page);
}
BENCHMARK(BM_DesignerFrameMixedAtCap)->Unit(benchmark::kMillisecond);

void BM_DesignerOpenMixedAtCapFresh(benchmark::State& state) { RunFreshOpens(state, "designer_mixed"); }
BENCHMARK(BM_DesignerOpenMixedAtCapFresh)->Iterations(kOpenRuns);

void BM_DesignerOpenMixedAtCapWarm(benchmark::State& state) {
    RunWarmOpens<DesignerGui>(state, OpenedAsTheWorkbenchOpens(MixedPage, IdleFrame, RehearseDesigner), IdleFrame,
                              PreviewsSettled);
}
BENCHMARK(BM_DesignerOpenMixedAtCapWarm)->Iterations(kOpenRuns);

void RuntimePageFrame(PageBenchProject& page) {
    bool modified = false;
    ImGui::GetIO().MousePos = ImVec2(500, 500);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    hmi::DrawRuntimePage(page.model, page.display, page.display_host, false, modified, false);
    hmi::DrawPopupPage(page.model, page.display, page.display_host, false, modified);
    ImGui::Render();
}

// The anchors: the runtime page frames of the same widgets.
void BM_RuntimePageFrameMixedAtCap(benchmark::State& state) {
    DesignerGui gui;
    auto page = MixedPage();
    do RuntimePageFrame(*page);
    while (page->display.face_cache.deferred() > 0);
    for (auto _ : state) RuntimePageFrame(*page);
}
BENCHMARK(BM_RuntimePageFrameMixedAtCap)->Unit(benchmark::kMillisecond);

bool FacesSettled(const PageBenchProject& page) { return page.display.face_cache.deferred() == 0; }

void BM_RuntimePageOpenMixedAtCapFresh(benchmark::State& state) { RunFreshOpens(state, "runtime_mixed"); }
BENCHMARK(BM_RuntimePageOpenMixedAtCapFresh)->Iterations(kOpenRuns);

void BM_RuntimePageOpenMixedAtCapWarm(benchmark::State& state) {
    RunWarmOpens<DesignerGui>(state, OpenedAsTheWorkbenchOpens(MixedPage, RuntimePageFrame, RehearseRuntimePage),
                              RuntimePageFrame, FacesSettled);
}
BENCHMARK(BM_RuntimePageOpenMixedAtCapWarm)->Iterations(kOpenRuns);

// The scenarios of the fresh programs above, each in a GUI context made for it.
template <typename MakePage, typename Frame, typename Settled>
void AddFreshScenario(const std::string& name, MakePage make_page, Frame frame, Settled settled) {
    FreshScenarios()[name] = [=] {
        DesignerGui gui;
        return OpenToSettled(make_page, frame, settled);
    };
}

const bool kFreshScenariosAdded = [] {
    for (int widgets : {300, 10000})
        AddFreshScenario("designer_" + std::to_string(widgets),
                         OpenedAsTheWorkbenchOpens([widgets] { return PageOf(widgets); }, IdleFrame, RehearseDesigner),
                         IdleFrame, PreviewsSettled);
    AddFreshScenario("designer_mixed", OpenedAsTheWorkbenchOpens(MixedPage, IdleFrame, RehearseDesigner), IdleFrame,
                     PreviewsSettled);
    AddFreshScenario("runtime_mixed", OpenedAsTheWorkbenchOpens(MixedPage, RuntimePageFrame, RehearseRuntimePage),
                     RuntimePageFrame, FacesSettled);
    return true;
}();

}  // namespace

int main(int argc, char** argv) { return OpenToSettledMain(argc, argv); }
