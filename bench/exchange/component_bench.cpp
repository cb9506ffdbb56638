// Insertion of a 500-widget component (50 tags, 2 devices, 20 string entries) into a project of
// 9,000 widgets, with its undo step, beside the same run's opening of the component file alone.
// Both read the file with the model's reader, as the program's project open does.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "exchange/component_file.h"
#include "exchange/exchange_bench_project.h"
#include "model/records/access_config.h"
#include "model/records/enumerations.h"

namespace fs = std::filesystem;

namespace {

constexpr int kComponentWidgets = 500;
constexpr int kProjectWidgets = 9000;

struct Fixture {
    fs::path root = fs::temp_directory_path() / ("rididod-component-bench-" + std::to_string(::getpid()));
    fs::path file = root / "组件.hmic";
    std::unique_ptr<BenchProjectModel> project;
    BenchExchangeHost host;

    // Two models are built: source exists just long enough to be exported as the component file,
    // while project stays for the insertions. A failed export throws, so no benchmark runs without
    // its file.
    Fixture() {
        fs::create_directories(root);
        BenchProjectModel source;
        std::vector<int> selected_widget_ids;
        source.NewProject();
        source.SetProjectFile(root / "source.hmi");
        source.devices.resize(2);
        // The tags below alternate between device ids 1 and 2; the record added by resize needs
        // its id set to match.
        source.devices[1].id = 2;
        for (int i = 0; i < 50; ++i) {
            HmiTag tag;
            tag.id = i + 1;
            tag.name = "变量" + std::to_string(i);
            tag.device_id = 1 + i % 2;
            tag.address = "D" + std::to_string(100 + i);
            source.tags.push_back(tag);
        }
        for (int i = 0; i < 20; ++i)
            source.localized_texts.push_back({i + 1, "text." + std::to_string(i), "文字", "Text"});
        source.widgets.clear();
        for (int i = 0; i < kComponentWidgets; ++i) {
            HmiWidget widget;
            widget.id = i + 1;
            widget.type = i % 3 == 0 ? kHmiWidgetLamp : kHmiWidgetNumericDisplay;
            // A grid of 25 columns and 20 rows: widget index 499 lands at x = 40 * 24 = 960, y =
            // 30 * 19 = 570.
            widget.x = static_cast<float>(40 * (i % 25));
            widget.y = static_cast<float>(30 * (i / 25));
            widget.tag_id = 1 + i % 50;
            widget.text_resource_id = 1 + i % 20;
            widget.group_id = 1 + i / 10;
            source.widgets.push_back(widget);
            selected_widget_ids.push_back(widget.id);
        }
        std::string message;
        if (!ExportComponentFile(source, selected_widget_ids, file, message)) throw std::runtime_error(message);

        project = std::make_unique<BenchProjectModel>();
        project->NewProject();
        project->widgets.clear();
        for (int i = 0; i < kProjectWidgets; ++i) {
            HmiWidget widget;
            widget.id = i + 1;
            // A thousand widgets to a page: indexes 0 to 999 go to page 1, index 8999 to page 9.
            widget.page_id = 1 + i / 1000;
            project->widgets.push_back(widget);
        }
        project->current_page_id = 1;
    }
    ~Fixture() { fs::remove_all(root); }
};

// Built at the first call and kept until the program ends. The library may call a benchmark
// function several times to settle its iteration count, and the setup is then not repeated.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_InsertComponentWithUndoStep(benchmark::State& state) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        std::string message;
        if (!InsertComponent(*fixture.project, fixture.host, fixture.file, 40, 40, "", message))
            state.SkipWithError(message.c_str());
        state.PauseTiming();
        // Takes the insertion back so that the next round starts again from 9,000 widgets; the
        // redo stack is emptied so that undone insertions do not pile up in memory.
        fixture.project->Undo();
        fixture.project->redo_stack.clear();
        state.ResumeTiming();
    }
}
// Counts the CPU time of all the process's threads, not the calling thread's alone.
BENCHMARK(BM_InsertComponentWithUndoStep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Anchor: reading and checking the component file alone, which every insertion must do.
void BM_OpenComponentFileAlone(benchmark::State& state) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        HmiAccessConfig access;
        std::string message;
        // The opened model is a temporary, so freeing it again is part of the measured time.
        benchmark::DoNotOptimize(OpenBenchProject(fixture.file, access, message));
    }
}
BENCHMARK(BM_OpenComponentFileAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
