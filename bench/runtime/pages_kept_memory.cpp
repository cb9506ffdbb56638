// Resident memory of the real runtime once the faces of a project at the caps are recorded: the
// 10,000 widgets of the mixed page over 10,000 tags on one page (the anchor: what showing the page
// at the caps costs), the same widgets spread over ten pages of 1,000, whose faces the runtime
// records ahead between frames, and the first of those pages alone in its project (what the page
// shown costs without the others kept). Each in a fresh program on the same Xvfb display, measured
// once the pass over the pages not shown has ended and the run has settled.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/project/project_model_test_support.h"
#include "platform/ini_store.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"
#include "support/memory_counters.h"
#include "support/mixed_runtime_page.h"
#include "support/process_memory.h"
#include "support/wait_until.h"

namespace {

constexpr int kWidgets = 10000;
constexpr int kTags = 10000;
constexpr int kPages = 10;
// The mixed page's widgets lie within 1,790 x 940 pixels: a window that shows them all.
constexpr int kWindowWidth = 1800;
constexpr int kWindowHeight = 960;

// The mixed page at the caps, its widgets dealt in turn onto `pages` pages; with `keep_first_only`,
// only the first page's share of them.
void SavePagesProject(const WorkbenchSandbox& sandbox, int pages, bool keep_first_only) {
    TestProjectModel model;
    MakeMixedRuntimePage(model, kWidgets, kTags);
    const HmiPage first = model.pages.front();
    for (int p = 1; p < pages; ++p) {
        HmiPage page = first;
        page.id = first.id + p;
        page.name = "画面" + std::to_string(p + 1);
        if (!keep_first_only) model.pages.push_back(page);
    }
    std::vector<HmiWidget> widgets;
    for (std::size_t w = 0; w < model.widgets.size(); ++w) {
        HmiWidget widget = std::as_const(model.widgets)[w];
        widget.page_id = first.id + static_cast<int>(w % static_cast<std::size_t>(pages));
        if (!keep_first_only || widget.page_id == first.id) widgets.push_back(widget);
    }
    model.widgets = std::move(widgets);
    std::string error;
    if (!SaveSessionProject(model, sandbox.work() / "pages.hmi", error)) throw std::runtime_error(error);
    const auto settings = sandbox.config() / "hmi_settings.ini";
    std::filesystem::create_directories(sandbox.config());
    hmi::platform::WriteIniInteger(settings, "RuntimeWindow", "Width", kWindowWidth);
    hmi::platform::WriteIniInteger(settings, "RuntimeWindow", "Height", kWindowHeight);
}

struct Kept {
    std::uint64_t resident = 0;
    // Where it lies (process_memory::Shares).
    std::map<std::string, std::uint64_t> shares;
    long faces = -1;
};

// The runtime's resident memory and the faces it keeps once its pass over the pages not shown has
// ended; no faces when the pass never ended.
Kept MeasureRuntime(VirtualDisplay& display, int pages, bool keep_first_only) {
    WorkbenchSandbox sandbox;
    sandbox.set_display(display.name());
    SavePagesProject(sandbox, pages, keep_first_only);
    const pid_t pid = sandbox.Start({"--runtime", "--project", "pages.hmi"});
    display.AwaitDrawnWindow(pid);
    // Pages prepared for the first frames and not taken are given back within a few seconds.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    const std::string line = "faces rehearsed ahead pages=" + std::to_string(keep_first_only ? 1 : pages) + " kept=";
    Kept kept;
    if (WaitUntil([&] { return sandbox.LogText().find(line) != std::string::npos; }, std::chrono::seconds(60))) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::this_thread::sleep_until(settled);
        kept.resident = process_memory::ResidentBytes(pid);
        kept.shares = process_memory::Shares(pid);
        const std::string log = sandbox.LogText();
        kept.faces = std::stol(log.substr(log.find(line) + line.size()));
    }
    WaitForExit(pid, std::chrono::milliseconds(0));
    return kept;
}

void Report(benchmark::State& state, const std::string& prefix, const Kept& kept) {
    state.counters[prefix + "_rss_mib"] = MiB(kept.resident);
    state.counters[prefix + "_faces"] = static_cast<double>(kept.faces);
    ReportMemoryShares(state, prefix, kept.shares);
}

void BM_RuntimeKeepingEveryPagesFaces(benchmark::State& state) {
    VirtualDisplay display(kWindowWidth + 100, kWindowHeight + 140);
    if (!display.ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    Kept one_page;
    Kept ten_pages;
    Kept first_alone;
    for (auto _ : state) {
        one_page = MeasureRuntime(display, 1, false);
        ten_pages = MeasureRuntime(display, kPages, false);
        first_alone = MeasureRuntime(display, kPages, true);
    }
    if (one_page.faces < 0 || ten_pages.faces < 0 || first_alone.faces < 0) {
        state.SkipWithError("a pass over the pages not shown never ended");
        return;
    }
    Report(state, "one_page_at_caps", one_page);
    Report(state, "ten_pages", ten_pages);
    Report(state, "first_page_alone", first_alone);
    state.counters["ten_pages_minus_one_page_at_caps_mib"] = MiB(ten_pages.resident) - MiB(one_page.resident);
    state.counters["others_kept_mib"] = MiB(ten_pages.resident) - MiB(first_alone.resident);
}
BENCHMARK(BM_RuntimeKeepingEveryPagesFaces)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
