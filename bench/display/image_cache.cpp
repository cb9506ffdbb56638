// Pictures: the decode of a 4096x4096 PNG and JPEG into a texture's RGBA pixels, anchored by
// ImageMagick's convert to raw RGBA of the same files in the same run (its process start
// included), also at the niceness of our picture threads, each with the processor time it took
// (cpu_ms: ours all the process's threads, convert's its own) and ours with its page faults; a
// runtime page frame with 128 cached pictures, anchored by the same page without pictures; the
// frames of a page of pictures while a hostile SVG or a 4096x4096 PNG on it loads (goal: none
// longer than 20 ms), anchored by the same page without it; and the refusal of an over-budget PNG
// and SVG with the largest single heap allocation counted while refusing.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/display_state.h"
#include "display/hmi_image_cache.h"
#include "display/runtime_display.h"
#include "model/records/enumerations.h"
#include "support/interface_font_gui.h"
#include "support/page_bench_project.h"
#include "support/resource_usage.h"

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);

namespace {

std::atomic<bool> counting{false};
std::atomic<std::size_t> largest{0};

void Count(std::size_t size) {
    if (!counting.load(std::memory_order_relaxed)) return;
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
}

}  // namespace

// Every allocation of the process passes here, so the refusal's largest allocation is seen,
// also those made in C by the decoder and the SVG renderer.
extern "C" void* malloc(std::size_t size) {
    Count(size);
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    Count(count * size);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, std::size_t size) {
    Count(size);
    return __libc_realloc(block, size);
}

namespace {

// Textures that cost nothing: the figures are the decoder's and the page's.
class FreeTextures final : public hmi::platform::TextureFactory {
public:
    hmi::platform::TextureResult CreateTexture(const std::uint8_t*, int, int) override {
        return {reinterpret_cast<ImTextureID>(++next_), ""};
    }
    void ReleaseTexture(ImTextureID) override {}

private:
    std::uintptr_t next_ = 0x1000;
};

// The run's picture files, removed when the program ends.
struct BenchFolder {
    BenchFolder() { std::filesystem::create_directories(path); }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("rididod-bench-images-" + std::to_string(::getpid()));
};

const std::filesystem::path& Folder() {
    static const BenchFolder folder;
    return folder.path;
}

// A 4096x4096 picture with gradients and some grain, made once per run.
std::filesystem::path Large(const std::string& extension) {
    const auto file = Folder() / ("large" + extension);
    if (!std::filesystem::exists(file)) {
        const std::string command =
            "convert -size 4096x4096 radial-gradient:gold-navy -attenuate 0.2 +noise Gaussian -depth 8 '" +
            file.string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
    }
    return file;
}

// The picture once its pixels, made in the background, are stored; each turn stands for a frame,
// the loop resting a millisecond between them as a frame loop rests: spinning would take the
// processors from the decode it waits for.
HmiImage Loaded(HmiImageCache& cache, const std::filesystem::path& file) {
    HmiImage image = cache.Load(file);
    while (image.error == HmiImageCache::kLoadingMessage) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cache.LoadsRunning();
        image = cache.Load(file);
    }
    return image;
}

void DecodeOurs(benchmark::State& state, const std::string& extension) {
    const auto file = Large(extension);
    FreeTextures textures;
    HmiImageCache cache(textures, hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER));
    const ResourceCounts before = ResourceUsage(RUSAGE_SELF);
    for (auto _ : state) {
        const HmiImage image = Loaded(cache, file);
        if (image.texture == nullptr) state.SkipWithError(image.error.c_str());
        cache.Clear();
    }
    const ResourceCounts after = ResourceUsage(RUSAGE_SELF);
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = (after.processor_seconds - before.processor_seconds) * 1e3 / iterations;
    state.counters["page_faults"] = static_cast<double>(after.minor_faults - before.minor_faults) / iterations;
}

// `niceness` 10 is the picture threads' own (platform/thread_priority): on a loaded machine the
// anchor then gets the share of the processors our decode gets.
void DecodeConvert(benchmark::State& state, const std::string& extension, int niceness = 0) {
    const std::string command =
        "nice -n " + std::to_string(niceness) + " convert '" + Large(extension).string() + "' -depth 8 rgba:/dev/null";
    const double start = ResourceUsage(RUSAGE_CHILDREN).processor_seconds;
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
    }
    state.counters["cpu_ms"] =
        (ResourceUsage(RUSAGE_CHILDREN).processor_seconds - start) * 1e3 / static_cast<double>(state.iterations());
}

void BM_DecodePng4096(benchmark::State& state) { DecodeOurs(state, ".png"); }
void BM_DecodePng4096Convert(benchmark::State& state) { DecodeConvert(state, ".png"); }
void BM_DecodeJpeg4096(benchmark::State& state) { DecodeOurs(state, ".jpg"); }
void BM_DecodeJpeg4096Convert(benchmark::State& state) { DecodeConvert(state, ".jpg"); }
void BM_DecodePng4096ConvertNiced(benchmark::State& state) { DecodeConvert(state, ".png", 10); }
void BM_DecodeJpeg4096ConvertNiced(benchmark::State& state) { DecodeConvert(state, ".jpg", 10); }
BENCHMARK(BM_DecodePng4096)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodePng4096Convert)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeJpeg4096)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeJpeg4096Convert)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodePng4096ConvertNiced)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeJpeg4096ConvertNiced)->Unit(benchmark::kMillisecond)->Iterations(5);

// A page of `pictures` image widgets, each with its own small picture file.
std::unique_ptr<PageBenchProject> PicturePage(int pictures, HmiImageCache& cache) {
    auto page = std::make_unique<PageBenchProject>();
    HmiProjectModel& model = page->model;
    model.NewProject();
    model.widgets.clear();
    model.SetProjectFile(Folder() / "page.hmi");
    page->display.load_image = [&cache](const std::filesystem::path& path) { return cache.Load(path); };
    const auto source = Folder() / "small.png";
    if (!std::filesystem::exists(source) &&
        std::system(("convert -size 64x48 gradient:red-blue '" + source.string() + "'").c_str()) != 0)
        std::abort();
    for (int p = 0; p < pictures; ++p) {
        const std::string name = "picture" + std::to_string(p) + ".png";
        if (!std::filesystem::exists(Folder() / name)) std::filesystem::copy_file(source, Folder() / name);
        HmiWidget widget;
        widget.id = p + 1;
        widget.page_id = model.pages.front().id;
        widget.type = kHmiWidgetImage;
        widget.x = static_cast<float>((p % 16) * 88);
        widget.y = static_cast<float>((p / 16) * 100);
        widget.width = 80.0f;
        widget.height = 60.0f;
        widget.image_path = name;
        widget.image_mode = p % 3;
        model.widgets.push_back(widget);
    }
    model.current_page_id = model.pages.front().id;
    return page;
}

void DrawPage(PageBenchProject& page) {
    bool modified = false;
    hmi::DrawRuntimePage(page.model, page.display, page.display_host, false, modified, false);
}

void BM_PageFramePictures(benchmark::State& state) {
    InterfaceFontGui gui;
    FreeTextures textures;
    HmiImageCache cache(textures, hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER));
    auto page = PicturePage(static_cast<int>(state.range(0)), cache);
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        DrawPage(*page);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.counters["cached"] = static_cast<double>(cache.size());
}
BENCHMARK(BM_PageFramePictures)->ArgName("pictures")->Arg(0)->Arg(128)->Unit(benchmark::kMicrosecond);

// Frames of a page of 128 picture widgets while a picture that takes long to make loads, from
// the frame that asks for it until its load has ended: with loading 1, 127 small cached pictures
// and an SVG whose render takes librsvg many seconds (killed at its deadline); with 2, every
// widget showing one 4096x4096 PNG (alone it fills the texture budget), each drawing the
// placeholder until it is decoded; with 0, as many frames of the page of 127 small pictures alone.
// Counters: the longest frame, the 99th percentile, the frames drawn, and the frames that ask for
// and store the picture; goal: no frame longer than 20 ms.
void BM_PageFrameWhileLargePictureLoads(benchmark::State& state) {
    const int loading_picture = static_cast<int>(state.range(0));
    InterfaceFontGui gui;
    FreeTextures textures;
    HmiImageCache cache(textures, hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER));
    auto page = PicturePage(128, cache);
    HmiProjectModel& model = page->model;
    const auto svg = Folder() / "hostile.svg";
    std::filesystem::copy_file(
        std::filesystem::path(RIDIDOD_SOURCE_DIR) / "tests/display/svg/hostile/dash_long_line.svg", svg,
        std::filesystem::copy_options::overwrite_existing);
    const auto large = Large(".png");
    const auto picture = loading_picture == 2 ? large : svg;
    const auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        DrawPage(*page);
        ImGui::Render();
    };
    std::vector<double> times;
    int frames = 0;
    double asking = 0.0;
    double storing = 0.0;
    static int loading_frames = 0;
    for (auto _ : state) {
        // The small pictures are cached again first, so that only the large picture's load is
        // measured.
        state.PauseTiming();
        cache.Clear();
        for (std::size_t w = 0; w < model.widgets.size(); ++w)
            model.widgets[w].image_path = "picture" + std::to_string(w) + ".png";
        model.widgets.back().image_path.clear();
        if (loading_picture != 2) frame();
        if (loading_picture == 1) model.widgets.back().image_path = svg.filename().string();
        for (std::size_t w = 0; loading_picture == 2 && w < model.widgets.size(); ++w)
            model.widgets[w].image_path = large.filename().string();
        state.ResumeTiming();
        frames = 0;
        // The frame loop's question whether a load still runs stores what has finished: it is
        // part of the frame's time.
        bool loading = true;
        do {
            const auto start = std::chrono::steady_clock::now();
            frame();
            loading = loading_picture != 0 ? cache.LoadsRunning() : frames + 1 < loading_frames;
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            asking = std::max(asking, frames == 0 ? times.back() : 0.0);
            ++frames;
        } while (loading);
        storing = std::max(storing, times.back());
        if (loading_picture != 0) loading_frames = std::max(loading_frames, frames);
        if (loading_picture == 2 && cache.Load(large).texture == nullptr) {
            state.SkipWithError(cache.Load(large).error.c_str());
            break;
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["longest_frame_ms"] = times.back();
    state.counters["p99_frame_ms"] = times[times.size() * 99 / 100];
    state.counters["frames"] = frames;
    // The frame that asks for the picture and the one that stores it, the longest of each.
    state.counters["asking_frame_ms"] = asking;
    state.counters["storing_frame_ms"] = storing;
}
BENCHMARK(BM_PageFrameWhileLargePictureLoads)
    ->ArgName("loading")
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The budget is taken by one 4096x4096 picture; the next large picture is refused. The counter
// is the largest single allocation made while refusing: far below the 64 MiB of its pixels.
void Refuse(benchmark::State& state, const std::filesystem::path& refused) {
    FreeTextures textures;
    HmiImageCache cache(textures, hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER));
    if (Loaded(cache, Large(".png")).texture == nullptr) state.SkipWithError("the budget picture did not load");
    std::size_t worst = 0;
    for (auto _ : state) {
        largest = 0;
        counting = true;
        HmiImage image = cache.Load(refused);
        while (image.error == HmiImageCache::kLoadingMessage) {
            cache.LoadsRunning();
            image = cache.Load(refused);
        }
        counting = false;
        worst = std::max(worst, largest.load());
        if (image.error != "图片纹理缓存超过64MB，请减少图片或刷新") state.SkipWithError(image.error.c_str());
        state.PauseTiming();
        cache.Clear();
        Loaded(cache, Large(".png"));
        state.ResumeTiming();
    }
    state.counters["largest_allocation_bytes"] = static_cast<double>(worst);
    state.counters["refused_pixel_bytes"] = 2048.0 * 2048.0 * 4.0;
}

void BM_RefuseOverBudgetPng(benchmark::State& state) {
    const auto file = Folder() / "refused.png";
    if (!std::filesystem::exists(file) &&
        std::system(("convert -size 2048x2048 gradient:red-blue '" + file.string() + "'").c_str()) != 0)
        std::abort();
    Refuse(state, file);
}
void BM_RefuseOverBudgetSvg(benchmark::State& state) {
    const auto file = Folder() / "refused.svg";
    std::ofstream(file) << "<svg xmlns='http://www.w3.org/2000/svg' width='2048' height='2048'>"
                           "<rect width='2048' height='2048' fill='teal'/></svg>";
    Refuse(state, file);
}
BENCHMARK(BM_RefuseOverBudgetPng)->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_RefuseOverBudgetSvg)->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
