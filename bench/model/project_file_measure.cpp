// The measure every bulk change makes before it changes the project, beside a real save of the
// same project: 100,000 plain tags (as a PLC list imports them) and 2,000 buttons, about 50 MB.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "model/project/project_model.h"
#include "model/project_io/project_file_size.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"

namespace {

namespace fs = std::filesystem;

// Times how long it takes to work out a project's file size against how long it takes to write
// that project. Two benchmarks share one large model, which is built on first use and then only
// read, so their times and file_MB figures can be set side by side. A third fills its own larger
// model and measures it without saving. Models are filled before the timed loops and counters are
// set after them, so neither adds to the times.
class BenchModel final : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return true; }
};

// The static's initialiser runs once, on the first call, so whichever benchmark runs first pays
// for the build, before its timed loop starts.
const BenchModel& ImportedTagsProject() {
    static const std::unique_ptr<BenchModel> hmi = [] {
        auto model = std::make_unique<BenchModel>();
        HmiDevice device;
        device.id = 1;
        device.name = "PLC 1";
        model->devices.push_back(device);
        for (int t = 1; t <= 100000; ++t) {
            HmiTag tag;
            tag.id = t;
            tag.name = "T" + std::to_string(t);
            tag.source = kHmiSourceDevice;
            tag.device_id = 1;
            tag.imported = true;
            tag.address = "D" + std::to_string(t);
            // The remainder spreads the tags over 50 groups: tags 50 and 100 both land in group 0.
            tag.group = "工位" + std::to_string(t % 50);
            model->tags.push_back(tag);
        }
        for (int w = 1; w <= 2000; ++w) {
            HmiWidget widget;
            widget.id = w;
            widget.type = kHmiWidgetButton;
            // Buttons 1 to 2000 point at tags 1 to 2000, which the loop above has already made.
            widget.tag_id = w;
            model->widgets.push_back(widget);
        }
        // The records were pushed with ids set by hand, so each counter is set one past the
        // highest id used.
        model->next_device_id = 2;
        model->next_tag_id = 100001;
        model->next_widget_id = 2001;
        return model;
    }();
    return *hmi;
}

void BM_MeasureProjectFile(benchmark::State& state) {
    const BenchModel& hmi = ImportedTagsProject();
    std::uintmax_t bytes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(bytes = MeasureProjectFile(hmi, "p.hmi"));
    // Decimal megabytes: 50,000,000 bytes show as 50.
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_MeasureProjectFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SaveProjectFile(benchmark::State& state) {
    const BenchModel& hmi = ImportedTagsProject();
    // The process id keeps runs at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("rididod-bench-measure-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const HmiBackupPolicy no_backup{false, 10};
    for (auto _ : state) {
        std::string error;
        if (!SaveProjectFile(hmi, HmiAccessConfig(), folder / "p.hmi", error, no_backup)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // The size must be read before the next line removes the folder.
    state.counters["file_MB"] = static_cast<double>(fs::file_size(folder / "p.hmi")) / 1e6;
    fs::remove_all(folder);
}
BENCHMARK(BM_SaveProjectFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A project at both caps: 100,000 tags as a plain import makes them and 10,000 default buttons.
// Its file passes the limit, so only the measure can say its size.
void BM_MeasureBothCaps(benchmark::State& state) {
    BenchModel hmi;
    // Unlike the shared project, these tags name no device or group.
    for (int t = 1; t <= 100000; ++t) {
        HmiTag tag;
        tag.id = t;
        tag.name = "T" + std::to_string(t);
        tag.source = kHmiSourceDevice;
        tag.imported = true;
        tag.address = "D" + std::to_string(t);
        hmi.tags.push_back(tag);
    }
    for (int w = 1; w <= 10000; ++w) {
        HmiWidget widget;
        widget.id = w;
        widget.type = kHmiWidgetButton;
        hmi.widgets.push_back(widget);
    }
    std::uintmax_t bytes = 0;
    for (auto _ : state) benchmark::DoNotOptimize(bytes = MeasureProjectFile(hmi, "p.hmi"));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    // Dropping the buttons and measuring again, outside the timed loop, gives the tags' share;
    // file_MB less this is what the 10,000 buttons add.
    hmi.widgets.clear();
    state.counters["tags_only_MB"] = static_cast<double>(MeasureProjectFile(hmi, "p.hmi")) / 1e6;
}
BENCHMARK(BM_MeasureBothCaps)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
