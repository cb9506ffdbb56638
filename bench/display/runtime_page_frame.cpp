// One frame of the production runtime page, building the draw data without presenting it, in a
// GUI context without a window: 300 and 2000 widgets of mixed kinds, and the caps of 10000
// widgets over 100000 tags: the frames from the page's open to settled, each timed alone, in a
// fresh program and a warm one, apart from the steady frames after them. The anchor is the same frame with an empty
// page (ribbon and tabs only). The same pages again with a tenth of the page's tags taking a new value before every
// frame, a different tenth each time. Then the tick's direct-address pass over 10000 direct-address widgets when
// nothing changed, anchored by one walk over the same widgets.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "display/face_cache.h"
#include "display/runtime_display.h"
#include "editor/direct_address_tags.h"
#include "model/records/enumerations.h"
#include "runtime/runtime_tick.h"
#include "support/interface_font_gui.h"
#include "support/mixed_runtime_page.h"
#include "support/open_to_settled.h"
#include "support/page_bench_project.h"

namespace {

// The interface font's context, as the workbench draws with it; a draw list may pass 65536
// vertices, as the OpenGL back end allows.
class PageGui : public InterfaceFontGui {
public:
    PageGui() { ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset; }
};

// Before each frame, the tags of every tenth widget of the page take a new value: the values a
// tick would bring, spread over the page.
class ChangingTenth {
public:
    void Apply(PageBenchProject& page) {
        for (std::size_t w = round_ % 10; w < page.model.widgets.size(); w += 10) {
            HmiTag* tag = hmi::FindTag(page.model, page.runtime, page.model.widgets[w].tag_id);
            if (tag != nullptr) tag->value = std::fmod(tag->value + 1.25, 100.0);
        }
        ++round_;
    }

private:
    std::size_t round_ = 0;
};

// One frame of the page; returns the vertices drawn.
int DrawPageFrame(PageBenchProject& page) {
    bool modified = false;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    hmi::DrawRuntimePage(page.model, page.display, page.display_host, false, modified, false);
    hmi::DrawPopupPage(page.model, page.display, page.display_host, false, modified);
    ImGui::Render();
    const int vertices = ImGui::GetDrawData()->TotalVtxCount;
    benchmark::DoNotOptimize(vertices);
    return vertices;
}

std::unique_ptr<PageBenchProject> MixedPage(int widgets, int tags) {
    auto page = std::make_unique<PageBenchProject>();
    MakeMixedRuntimePage(page->model, widgets, tags);
    page->Open();
    return page;
}

// Steady frames of the page of state.range(0) widgets over state.range(1) tags, after the frames
// that opened it and recorded its faces.
void RunFrames(benchmark::State& state, bool changing) {
    PageGui gui;
    auto page = MixedPage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    do DrawPageFrame(*page);
    while (page->display.face_cache.deferred() > 0);
    int vertices = 0;
    ChangingTenth tenth;
    for (auto _ : state) {
        if (changing) {
            state.PauseTiming();
            tenth.Apply(*page);
            state.ResumeTiming();
        }
        vertices = DrawPageFrame(*page);
    }
    state.counters["vertices"] = vertices;
}

// A page of mixed kinds, a large page and the caps.
void PageSizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"widgets", "tags"})
        ->Args({300, 1000})
        ->Args({2000, 10000})
        ->Args({10000, 100000})
        ->Unit(benchmark::kMillisecond);
}

void BM_RuntimePageFrame(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_RuntimePageFrame)->Args({0, 1000})->Apply(PageSizes);

void BM_RuntimePageFrameTenthChanging(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_RuntimePageFrameTenthChanging)->Apply(PageSizes);

// The frames from the page's open to settled, in a fresh program and in a warm one; anchored by
// the same frames of the empty page.
bool FacesSettled(const PageBenchProject& page) { return page.display.face_cache.deferred() == 0; }

std::string FreshScenarioName(int widgets, int tags) {
    return "runtime_" + std::to_string(widgets) + "_" + std::to_string(tags);
}

void BM_RuntimePageOpenFresh(benchmark::State& state) {
    RunFreshOpens(state, FreshScenarioName(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_RuntimePageOpenFresh)
    ->ArgNames({"widgets", "tags"})
    ->Args({0, 1000})
    ->Args({10000, 100000})
    ->Iterations(kOpenRuns)
    ->Unit(benchmark::kMillisecond);

const bool kFreshScenariosAdded = [] {
    for (const auto& [widgets, tags] : {std::pair{0, 1000}, std::pair{10000, 100000}}) {
        FreshScenarios()[FreshScenarioName(widgets, tags)] = [widgets = widgets, tags = tags] {
            PageGui gui;
            return OpenToSettled(
                OpenedAsTheWorkbenchOpens([&] { return MixedPage(widgets, tags); }, DrawPageFrame, RehearseRuntimePage),
                DrawPageFrame, FacesSettled);
        };
    }
    return true;
}();

void BM_RuntimePageOpenWarm(benchmark::State& state) {
    const int widgets = static_cast<int>(state.range(0));
    const int tags = static_cast<int>(state.range(1));
    RunWarmOpens<PageGui>(
        state, OpenedAsTheWorkbenchOpens([&] { return MixedPage(widgets, tags); }, DrawPageFrame, RehearseRuntimePage),
        DrawPageFrame, FacesSettled);
}
BENCHMARK(BM_RuntimePageOpenWarm)->Args({0, 1000})->Apply(PageSizes)->Iterations(kOpenRuns);

// A frame of the page and what the runtime does before the next: a slice of the faces of the pages not
// shown. Timed as one, so that what the slices take shows in the frames around a switch.
int DrawPageFrameThenRehearseOthers(PageBenchProject& page) {
    const int vertices = DrawPageFrame(page);
    RehearseOtherPages(page);
    return vertices;
}

// The project of the page at the caps and an empty page "其他", open on `first`; the page at the caps.
int OpenPageAtCapsBesideAnother(PageBenchProject& project, const benchmark::State& state, bool on_other) {
    MakeMixedRuntimePage(project.model, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    HmiPage other;
    other.id = 2;
    other.name = "其他";
    project.model.pages.push_back(other);
    const int page_at_caps = project.model.current_page_id;
    if (on_other) project.model.current_page_id = other.id;
    project.Open();
    return page_at_caps;
}

// A switch to the page at the caps after another page has shown for twice the frames a face not drawn
// is kept: with the slices between frames, which keep the page's faces recorded, and, as the anchor,
// without them, the page's faces then forgotten and painted again in the switch's frames.
void BM_RuntimePageSwitch(benchmark::State& state) {
    PageGui gui;
    PageBenchProject project;
    const int page_at_caps = OpenPageAtCapsBesideAnother(project, state, false);
    const auto frame = state.range(2) != 0 ? DrawPageFrameThenRehearseOthers : DrawPageFrame;
    const auto switched = [&] {
        project.model.current_page_id = 2;
        for (std::uint64_t shown = 0; shown < 2 * hmi::FaceCache::kKeptFrames; ++shown) frame(project);
        project.model.current_page_id = page_at_caps;
        return &project;
    };
    OpenToSettled(switched, frame, FacesSettled);
    std::vector<PageOpen> opens;
    for (auto _ : state) opens.push_back(OpenToSettled(switched, frame, FacesSettled));
    ReportOpens(state, opens);
}
BENCHMARK(BM_RuntimePageSwitch)
    ->ArgNames({"widgets", "tags", "slices"})
    ->Args({10000, 100000, 1})
    ->Args({10000, 100000, 0})
    ->Iterations(kOpenRuns)
    ->Unit(benchmark::kMillisecond);

// The first switch to the page at the caps, in a project opened on the other page: after the frames of
// the other page the slices take to record it (counted as "frames_ready", the worst of them with its
// slice as "ready_worst_ms"), and, as an anchor, after one frame only, the page then painted in the
// switch's frames.
void BM_RuntimePageFirstSwitch(benchmark::State& state) {
    const bool ready = state.range(2) != 0;
    std::vector<PageOpen> opens;
    double frames_ready = 0.0;
    FrameCost ready_worst;
    for (auto _ : state) {
        PageGui gui;
        PageBenchProject project;
        const int page_at_caps = OpenPageAtCapsBesideAnother(project, state, true);
        const auto switched = [&] {
            DrawPageFrameThenRehearseOthers(project);
            int frames = 1;
            const hmi::OtherPagesRehearsal& pages = project.display.other_pages;
            for (; ready && (pages.under_way || pages.room_pending); ++frames) {
                const FrameCost cost = TimedFrame([&] { DrawPageFrameThenRehearseOthers(project); });
                if (cost.ms > ready_worst.ms) ready_worst = cost;
            }
            frames_ready += frames;
            project.model.current_page_id = page_at_caps;
            return &project;
        };
        opens.push_back(OpenToSettled(switched, DrawPageFrameThenRehearseOthers, FacesSettled));
    }
    ReportOpens(state, opens);
    state.counters["frames_ready"] = frames_ready / static_cast<double>(opens.size());
    state.counters["ready_worst_ms"] = ready_worst.ms;
    state.counters["ready_worst_cpu_ms"] = ready_worst.cpu_ms;
    state.counters["ready_worst_faults"] = static_cast<double>(ready_worst.faults);
}
BENCHMARK(BM_RuntimePageFirstSwitch)
    ->ArgNames({"widgets", "tags", "ready"})
    ->Args({10000, 100000, 1})
    ->Args({10000, 100000, 0})
    ->Iterations(kOpenRuns)
    ->Unit(benchmark::kMillisecond);

void SyncAllDirectAddressTags(PageBenchProject& page) {
    hmi::SyncAllDirectAddressTags(page.model, page.editor, page.designer_host);
}

std::unique_ptr<PageBenchProject> MakeDirectAddressPage(int widgets) {
    auto page = std::make_unique<PageBenchProject>();
    HmiProjectModel& model = page->model;
    model.NewProject();
    HmiDevice device;
    device.id = 1;
    model.devices = {device};
    model.widgets.clear();
    for (int w = 0; w < widgets; ++w) {
        HmiWidget widget;
        widget.id = w + 1;
        widget.type = w % 3 == 0 ? kHmiWidgetButton : kHmiWidgetNumericDisplay;
        widget.direct_address = true;
        widget.read_device = 1;
        widget.read_address = w;
        widget.same_rw = w % 4 != 0;
        widget.write_device = 1;
        widget.write_address = 20000 + w;
        model.widgets.push_back(widget);
    }
    SyncAllDirectAddressTags(*page);
    SyncAllDirectAddressTags(*page);
    return page;
}

void BM_DirectAddressSyncUnchanged(benchmark::State& state) {
    auto page = MakeDirectAddressPage(10000);
    for (auto _ : state) SyncAllDirectAddressTags(*page);
    state.counters["tags"] = static_cast<double>(page->model.tags.size());
}
BENCHMARK(BM_DirectAddressSyncUnchanged)->Unit(benchmark::kMillisecond);

// The anchor: one pass over the same widgets reading their direct-address flag and address.
void BM_DirectAddressWidgetWalk(benchmark::State& state) {
    auto page = MakeDirectAddressPage(10000);
    for (auto _ : state) {
        long sum = 0;
        for (const HmiWidget& widget : page->model.widgets) sum += widget.direct_address ? widget.read_address : 0;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DirectAddressWidgetWalk)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return OpenToSettledMain(argc, argv); }
