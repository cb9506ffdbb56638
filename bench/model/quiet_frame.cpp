// Cost of an editing frame: the workspace opens and commits one edit transaction per frame, which
// compares and copies only the blocks of records reached for writing since the history last
// shared them. Measured for a large realistic
// project and at the object caps, with the memory a full edit history holds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "../../tests/model/project/project_model_test_support.h"

namespace {

struct ProjectSize {
    int widgets;
    int tags;
    int pages;
    int devices;
    int alarms;
};

constexpr ProjectSize kRealistic{2000, 10000, 40, 16, 800};
constexpr ProjectSize kCaps{10000, 100000, 200, 64, 2000};

std::unique_ptr<TestProjectModel> BuildProject(const ProjectSize& size) {
    auto model = MakeModel();
    model->pages.clear();
    for (int p = 1; p <= size.pages; ++p) {
        HmiPage page;
        page.id = p;
        page.name = "工艺页面 " + std::to_string(p);
        model->pages.push_back(page);
    }
    for (int d = 1; d <= size.devices; ++d) {
        HmiDevice device;
        device.id = d;
        device.name = "PLC " + std::to_string(d);
        device.host = "10.0.0." + std::to_string(d);
        model->devices.push_back(device);
    }
    for (int t = 1; t <= size.tags; ++t) {
        HmiTag tag;
        tag.id = t;
        tag.name = "产线A_工位" + std::to_string(t % 50) + "_温度" + std::to_string(t);
        tag.source = 3;
        tag.device_id = 1 + t % size.devices;
        tag.address = "D" + std::to_string(1000 + t);
        tag.group = "工位" + std::to_string(t % 50);
        tag.comment = "加热段温度反馈，单位摄氏度";
        tag.scale = 0.1;
        model->tags.push_back(tag);
    }
    for (int w = 1; w <= size.widgets; ++w) {
        HmiWidget widget;
        widget.id = w;
        widget.page_id = 1 + w % size.pages;
        widget.type = w % 16;
        widget.name = "控件_" + std::to_string(w);
        widget.text = "温度 " + std::to_string(w);
        widget.tag_id = 1 + w % size.tags;
        widget.x = static_cast<float>(w % 1200);
        widget.y = static_cast<float>(w % 700);
        model->widgets.push_back(widget);
    }
    for (int a = 1; a <= size.alarms; ++a) {
        HmiAlarmRule rule;
        rule.id = a;
        rule.tag_id = a;
        rule.content = "加热段温度过高 " + std::to_string(a);
        model->alarms.push_back(rule);
    }
    for (int r = 1; r <= 20; ++r) {
        HmiRecipe recipe;
        recipe.id = r;
        recipe.name = "配方" + std::to_string(r);
        for (int i = 1; i <= 50; ++i) {
            HmiRecipeItem item;
            item.tag = i;
            item.value = i;
            recipe.items.push_back(item);
        }
        model->recipes.push_back(recipe);
    }
    for (int l = 1; l <= 300; ++l) {
        HmiLocalizedText text;
        text.id = l;
        text.key = "main.text." + std::to_string(l);
        text.chinese = "启动设备";
        text.english = "Start machine";
        model->localized_texts.push_back(text);
    }
    return model;
}

// The first transaction after the project is built shares every record once, as the first
// frame after an open does; the frames measured come after it.
std::unique_ptr<TestProjectModel> BuildSharedProject(const ProjectSize& size) {
    auto model = BuildProject(size);
    model->BeginEdit();
    model->CommitEdit();
    return model;
}

void QuietFrame(benchmark::State& state, const ProjectSize& size) {
    const auto model = BuildSharedProject(size);
    for (auto _ : state) {
        model->BeginEdit();
        benchmark::DoNotOptimize(model->CommitEdit());
    }
    state.counters["undo_steps"] = static_cast<double>(model->undo_stack.size());
}

// A frame that changes one widget: the commit copies the block of records that changed and
// shares the rest with the step before.
void EditingFrame(benchmark::State& state, const ProjectSize& size) {
    const auto model = BuildSharedProject(size);
    for (auto _ : state) {
        model->BeginEdit();
        model->widgets[0].x += 1.0f;
        benchmark::DoNotOptimize(model->CommitEdit());
    }
    state.counters["undo_steps"] = static_cast<double>(model->undo_stack.size());
}

// Heap bytes in use, measured through the allocator (large vectors live in their own mappings,
// which uordblks does not count).
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double SnapshotMiB(const HmiProjectModel& model) {
    const std::size_t before = HeapInUse();
    const ProjectSnapshot snapshot = model.CaptureSnapshot();
    benchmark::DoNotOptimize(snapshot);
    return static_cast<double>(HeapInUse() - before) / (1024.0 * 1024.0);
}

void Capture(benchmark::State& state, const ProjectSize& size) {
    const auto model = BuildProject(size);
    for (auto _ : state) {
        ProjectSnapshot snapshot = model->CaptureSnapshot();
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["snapshot_MiB"] = SnapshotMiB(*model);
}

// What the edit history holds after a full history of one-widget edits, against one snapshot.
// Each step moves a widget of another block, so no two steps share their changed block.
void UndoMemory(benchmark::State& state, const ProjectSize& size) {
    for (auto _ : state) {
        state.PauseTiming();
        auto model = BuildProject(size);
        const double snapshot = SnapshotMiB(*model);
        const std::size_t before = HeapInUse();
        state.ResumeTiming();
        for (std::size_t step = 0; step < HmiProjectModel::kMaxUndoSteps; ++step) {
            model->BeginEdit();
            model->widgets[step * model->widgets.size() / HmiProjectModel::kMaxUndoSteps].x += 1.0f;
            model->CommitEdit();
        }
        state.PauseTiming();
        const double history = static_cast<double>(HeapInUse() - before) / (1024.0 * 1024.0);
        state.counters["history_MiB"] = history;
        state.counters["snapshot_MiB"] = snapshot;
        state.counters["history_per_snapshot"] = history / snapshot;
        model.reset();
        state.ResumeTiming();
    }
}

void Compare(benchmark::State& state, const ProjectSize& size) {
    const auto model = BuildProject(size);
    const ProjectSnapshot a = model->CaptureSnapshot();
    const ProjectSnapshot b = model->CaptureSnapshot();
    for (auto _ : state) benchmark::DoNotOptimize(a == b);
}

BENCHMARK_CAPTURE(QuietFrame, realistic_2000w_10000t, kRealistic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EditingFrame, realistic_2000w_10000t, kRealistic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Capture, realistic_2000w_10000t, kRealistic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compare, realistic_2000w_10000t, kRealistic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QuietFrame, caps_10000w_100000t, kCaps)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EditingFrame, caps_10000w_100000t, kCaps)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(Capture, caps_10000w_100000t, kCaps)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compare, caps_10000w_100000t, kCaps)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UndoMemory, realistic_2000w_10000t, kRealistic)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(UndoMemory, caps_10000w_100000t, kCaps)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
