// The project checker and the pre-run check run every frame while the run-information window is
// open: a realistic project (2 000 widgets, 10 000 tags) and one at the project file's caps
// (1 024 devices, 1 000 pages, 100 000 tags, 10 000 widgets). Beside them, the wall time of the
// headless `Rididod --validate-project` on the sample project.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "../../tests/model/project/project_model_test_support.h"
#include "checks/check_issues.h"
#include "checks/project_checker.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/storage/backup_policy.h"
#include "vision/vision_key_tables.h"

extern char** environ;

namespace {

struct ProjectSize {
    int devices;
    int pages;
    int tags;
    int widgets;
};

constexpr ProjectSize kRealistic{16, 20, 10000, 2000};
constexpr ProjectSize kCaps{1024, 1000, 100000, 10000};

// Modbus devices with writable holding-register tags, a few internal tags, widgets of the bound kinds
// spread over the pages, alarms, a recipe, a trend and a string table.
std::unique_ptr<TestProjectModel> BuildProject(const ProjectSize& size) {
    auto hmi = MakeModel();
    hmi->pages.clear();
    for (int id = 1; id <= size.pages; ++id) {
        HmiPage page;
        page.id = id;
        page.name = "页面" + std::to_string(id);
        hmi->pages.push_back(page);
    }
    hmi->current_page_id = 1;
    for (int id = 1; id <= size.devices; ++id) {
        HmiDevice device;
        device.id = id;
        device.name = "PLC " + std::to_string(id);
        device.host = "10.0." + std::to_string(id / 250) + "." + std::to_string(id % 250 + 1);
        hmi->devices.push_back(device);
    }
    for (int id = 1; id <= size.tags; ++id) {
        HmiTag tag;
        tag.id = id;
        tag.name = "变量" + std::to_string(id);
        if (id % 10 != 0) {
            tag.source = 3;
            tag.device_id = id % size.devices + 1;
            tag.address = "4X" + std::to_string(id % 60000);
            tag.value_type = id % 3 == 0 ? 5 : 1;
            tag.writable = true;
        }
        hmi->tags.push_back(tag);
    }
    const int kinds[] = {1, 2, 3, 4, 6, 7, 0, 9};
    for (int id = 1; id <= size.widgets; ++id) {
        HmiWidget widget;
        widget.id = id;
        widget.page_id = id % size.pages + 1;
        widget.type = kinds[id % 8];
        widget.tag_id = (id * 7) % size.tags + 1;
        widget.click_action = widget.type == 4 ? 2 : -1;
        widget.click_tag_id = widget.tag_id;
        widget.button_action = 0;
        hmi->widgets.push_back(widget);
    }
    for (int id = 1; id <= 1000; ++id) {
        HmiAlarmRule rule;
        rule.id = id;
        rule.tag_id = (id * 13) % size.tags + 1;
        hmi->alarms.push_back(rule);
    }
    HmiRecipe recipe;
    for (int tag = 10; tag <= 500; tag += 10) {
        HmiRecipeItem item;
        item.tag = tag;
        recipe.items.push_back(item);
    }
    hmi->recipes.push_back(recipe);
    for (int id = 1; id <= 16; ++id) hmi->trend.tags.push_back(id * 10);
    for (int id = 1; id <= 200; ++id)
        hmi->localized_texts.push_back({id, "text." + std::to_string(id), "文本", "Text"});
    return hmi;
}

// The key tables of a program that has no vision snapshot, as the checks see them offline.
const std::map<std::string, double> kNoVisionKeys;
const HmiVisionKeyTables kNoVision{kNoVisionKeys, kNoVisionKeys};

void CompileProject(benchmark::State& state, ProjectSize size) {
    const auto hmi = BuildProject(size);
    std::size_t findings = 0;
    for (auto _ : state) findings = CompileProjectModel(*hmi, kNoVision).size();
    state.counters["findings"] = static_cast<double>(findings);
}

void PrecheckProject(benchmark::State& state, ProjectSize size) {
    const auto hmi = BuildProject(size);
    std::size_t findings = 0;
    for (auto _ : state) findings = PrecheckProjectModel(*hmi, kNoVision).size();
    state.counters["findings"] = static_cast<double>(findings);
}

// What the look-ups by id alone cost with a search in list order: one per widget binding.
void LinearTagLookups(benchmark::State& state, ProjectSize size) {
    const auto hmi = BuildProject(size);
    for (auto _ : state)
        for (const HmiWidget& widget : hmi->widgets)
            benchmark::DoNotOptimize(std::find_if(hmi->tags.begin(), hmi->tags.end(),
                                                  [&](const HmiTag& tag) { return tag.id == widget.tag_id; }));
}

BENCHMARK_CAPTURE(CompileProject, realistic, kRealistic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PrecheckProject, realistic, kRealistic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CompileProject, caps, kCaps)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PrecheckProject, caps, kCaps)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LinearTagLookups, caps, kCaps)->Unit(benchmark::kMillisecond);

// The whole headless check as the launcher runs it: start, open, check, exit.
void ValidateSampleProject(benchmark::State& state) {
    char pattern[] = "/tmp/rididod-bench-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    const std::string project = (folder / "sample.hmi").string();
    {
        TestProjectModel sample;
        sample.CreateSampleProject();
        std::string error;
        if (!SaveProjectFile(sample, HmiAccessConfig{}, project, error, HmiBackupPolicy{}))
            state.SkipWithError(error.c_str());
    }
    const char* arguments[] = {RIDIDOD_PROGRAM, "--validate-project", "--project", project.c_str(), nullptr};
    int exit_code = -1;
    for (auto _ : state) {
        pid_t child = 0;
        if (::posix_spawn(&child, RIDIDOD_PROGRAM, nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    state.counters["exit_code"] = exit_code;
    std::filesystem::remove_all(folder);
}

BENCHMARK(ValidateSampleProject)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
