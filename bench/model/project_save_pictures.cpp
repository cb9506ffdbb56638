// The save of a project whose pages show 40 pictures, beside the save of the same project without
// them: the pictures' share of a save. Each picture is a PNG of a panel's usual size (400 x 300,
// about 210 KB) chosen from a folder of its own; the first save copies them into the project's
// assets folder, and the saves after it, as the program makes them with the references the first
// save stored, find them there. Both run the whole save: checks, read-back, history version off,
// the document written, forced to disk and moved over the old one. The pictures' share is taken
// from saves of the two projects in turn, so that a load that comes and goes weighs on both alike:
// (with - without) / with.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unordered_map>

#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 40;

struct BenchFolder {
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    const fs::path path = fs::temp_directory_path() / ("rididod-bench-save-pictures-" + std::to_string(::getpid()));
};

const fs::path& Folder() {
    static const BenchFolder folder;
    return folder.path;
}

class BenchModel final : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return true; }
    HmiAccessConfig access;
};

// The pictures to choose from, made once per run.
const fs::path& PictureFolder() {
    static const fs::path pictures = [] {
        const fs::path folder = Folder() / "pictures";
        fs::create_directories(folder);
        const fs::path first = folder / "picture0.png";
        const std::string command =
            "convert -size 400x300 plasma:steelblue-orange -seed 7 -depth 8 PNG24:'" + first.string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        for (int p = 1; p < kPictures; ++p) fs::copy_file(first, folder / ("picture" + std::to_string(p) + ".png"));
        return folder;
    }();
    return pictures;
}

// 20 pages of 30 widgets; with pictures, 40 of them are pictures, each its own file.
std::unique_ptr<BenchModel> Project(bool pictures, const fs::path& file) {
    auto hmi = std::make_unique<BenchModel>();
    hmi->NewProject();
    hmi->pages.clear();
    hmi->widgets.clear();
    for (int p = 1; p <= 20; ++p) {
        HmiPage page;
        page.id = p;
        page.name = "工艺页面 " + std::to_string(p);
        hmi->pages.push_back(page);
    }
    for (int w = 1; w <= 600; ++w) {
        HmiWidget widget;
        widget.id = w;
        widget.page_id = 1 + w % 20;
        widget.name = "控件_" + std::to_string(w);
        widget.text = "温度 " + std::to_string(w);
        widget.x = static_cast<float>(w % 1200);
        widget.y = static_cast<float>(w % 700);
        if (pictures && w <= kPictures) {
            widget.type = kHmiWidgetImage;
            widget.image_path = (PictureFolder() / ("picture" + std::to_string(w - 1) + ".png")).string();
        }
        hmi->widgets.push_back(widget);
    }
    hmi->next_widget_id = 601;
    hmi->next_page_id = 21;
    hmi->SetProjectFile(file);
    return hmi;
}

void SaveOrDie(BenchModel& hmi, const fs::path& file, std::unordered_map<std::string, std::string>* stored = nullptr) {
    std::string error;
    HmiBackupPolicy no_backup;
    no_backup.enabled = false;
    if (!SaveProjectFile(hmi, hmi.access, file, error, no_backup, stored)) {
        std::cerr << "save failed: " << error << "\n";
        std::exit(1);
    }
}

// A project saved once, holding the references its first save stored, as the program keeps them.
std::unique_ptr<BenchModel> SavedProject(bool pictures, const fs::path& file) {
    fs::create_directories(file.parent_path());
    auto hmi = Project(pictures, file);
    std::unordered_map<std::string, std::string> stored;
    SaveOrDie(*hmi, file, &stored);
    for (std::size_t w = 0; w < hmi->widgets.size(); ++w)
        if (const auto found = stored.find(hmi->widgets[w].image_path); found != stored.end())
            hmi->widgets[w].image_path = found->second;
    return hmi;
}

// Saves after the first.
void SaveAgain(benchmark::State& state, bool pictures) {
    const fs::path file = Folder() / (pictures ? "with" : "without") / "line.hmi";
    const auto hmi = SavedProject(pictures, file);
    for (auto _ : state) SaveOrDie(*hmi, file);
}

// Saves after the first of both projects in turn; the time is the pair's.
void BM_SaveWithBesideWithoutPictures(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const fs::path with_file = Folder() / "pair-with" / "line.hmi";
    const fs::path without_file = Folder() / "pair-without" / "line.hmi";
    const auto with = SavedProject(true, with_file);
    const auto without = SavedProject(false, without_file);
    Clock::duration with_time{};
    Clock::duration without_time{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        SaveOrDie(*with, with_file);
        const Clock::time_point between = Clock::now();
        SaveOrDie(*without, without_file);
        with_time += between - start;
        without_time += Clock::now() - between;
    }
    const auto ms = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
    };
    state.counters["with_ms"] = ms(with_time);
    state.counters["without_ms"] = ms(without_time);
    state.counters["pictures_share"] = (ms(with_time) - ms(without_time)) / ms(with_time);
}

// The first save into a new folder: the pictures are copied into it.
void SaveFirst(benchmark::State& state, bool pictures) {
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = Folder() / ("first-" + std::to_string(round++)) / "line.hmi";
        fs::create_directories(file.parent_path());
        const auto hmi = Project(pictures, file);
        state.ResumeTiming();
        SaveOrDie(*hmi, file);
    }
}

void BM_SaveWith40Pictures(benchmark::State& state) { SaveAgain(state, true); }
void BM_SaveWithoutPictures(benchmark::State& state) { SaveAgain(state, false); }
void BM_FirstSaveWith40Pictures(benchmark::State& state) { SaveFirst(state, true); }
void BM_FirstSaveWithoutPictures(benchmark::State& state) { SaveFirst(state, false); }
BENCHMARK(BM_SaveWith40Pictures)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SaveWithoutPictures)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FirstSaveWith40Pictures)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_FirstSaveWithoutPictures)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SaveWithBesideWithoutPictures)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
