// Pictures sent to real OpenGL textures (Mesa on an Xvfb display of its own):
// - a 4096x4096 picture: the longest frame's share through the image cache, which takes the
//   texture made on the window's texture thread, against the same pixels sent whole in one call,
//   as one frame did before;
// - the frames of a runtime page while its large rasters and SVGs arrive (goal: none over 20 ms),
//   beside the same page without pictures and beside the same pictures sent between frames, a
//   share of a frame each, as where no texture thread can be had.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <imgui.h>
#include <time.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "display/runtime_display.h"
#include "model/records/enumerations.h"
#include "support/interface_font_gui.h"
#include "support/page_bench_project.h"

#include "display/hmi_image_cache.h"
#include "display/raster_decode.h"
#include "platform/regular_file_read.h"
#include "shell/workbench/virtual_display.h"
#include "window/graphics_device.h"

namespace {

double Milliseconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

std::filesystem::path LargePicture() {
    const auto file =
        std::filesystem::temp_directory_path() / ("rididod-bench-upload-" + std::to_string(::getpid()) + ".png");
    if (std::system(("convert -size 4096x4096 radial-gradient:gold-navy -depth 8 '" + file.string() + "'").c_str()) !=
        0)
        std::abort();
    return file;
}

// The benchmark's window on its own virtual display; false, with the reason, when either fails.
bool OpenWindow(benchmark::State& state, const VirtualDisplay& display, GraphicsDevice& device, int width, int height,
                bool texture_thread = true) {
    if (!display.ok()) {
        state.SkipWithError("Xvfb did not start");
        return false;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    WindowOptions options;
    options.rect = WindowRect{0, 0, width, height};
    options.texture_thread = texture_thread;
    if (!device.Create(options)) {
        state.SkipWithError(device.error().c_str());
        return false;
    }
    return true;
}

void BM_LargePictureUploadLongestFrame(benchmark::State& state) {
    VirtualDisplay display(1024, 768);
    GraphicsDevice device;
    if (!OpenWindow(state, display, device, 1024, 768)) return;
    hmi::platform::TextureFactory& textures = device.textures();
    const auto file = LargePicture();
    const hmi_svg::RgbaImage decoded = DecodeRaster(hmi::platform::ReadRegularFile(file, 32u << 20).bytes, 64u << 20);
    double whole = 0.0;
    double longest_share = 0.0;
    std::size_t bands = 0;
    for (auto _ : state) {
        // The anchor: every pixel in one call, finished so that the driver's work is counted.
        auto start = std::chrono::steady_clock::now();
        const hmi::platform::TextureResult made = textures.CreateTexture(decoded.pixels.data(), 4096, 4096);
        glFinish();
        whole = std::max(whole, Milliseconds(std::chrono::steady_clock::now() - start));
        textures.ReleaseTexture(made.texture);

        HmiImageCache cache(textures, hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER));
        HmiImage image = cache.Load(file);
        while (image.error == HmiImageCache::kLoadingMessage) {
            start = std::chrono::steady_clock::now();
            cache.LoadsRunning();
            glFinish();
            longest_share = std::max(longest_share, Milliseconds(std::chrono::steady_clock::now() - start));
            image = cache.Load(file);
            std::this_thread::yield();
        }
        if (image.texture == nullptr) {
            state.SkipWithError(image.error.c_str());
            break;
        }
        bands = image.bands.size();
    }
    std::filesystem::remove(file);
    state.counters["whole_upload_ms"] = whole;
    state.counters["longest_frame_share_ms"] = longest_share;
    state.counters["bands"] = static_cast<double>(bands);
}
BENCHMARK(BM_LargePictureUploadLongestFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

double ThreadProcessorMilliseconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) * 1e-6;
}

// The page's pictures, made once: three 2048x2048 PNGs, a 2048x1024 JPEG and four 1024x512 SVGs,
// 64 MiB of pixels together, the whole texture budget.
std::vector<std::string> PagePictures(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (int p = 0; p < 3; ++p) {
        names.push_back("raster" + std::to_string(p) + ".png");
        const std::string command =
            "convert -size 2048x2048 radial-gradient:gold-navy -attenuate 0.2 +noise Gaussian '" +
            (folder / names.back()).string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
    }
    names.push_back("photo.jpg");
    if (std::system(("convert -size 2048x1024 plasma:fractal '" + (folder / names.back()).string() + "'").c_str()) != 0)
        std::abort();
    for (int s = 0; s < 4; ++s) {
        names.push_back("drawing" + std::to_string(s) + ".svg");
        std::ofstream svg(folder / names.back());
        svg << "<svg xmlns='http://www.w3.org/2000/svg' width='1024' height='512'>";
        for (int c = 0; c < 200; ++c)
            svg << "<circle cx='" << (c * 37) % 1024 << "' cy='" << (c * 53) % 512 << "' r='" << 20 + c % 60
                << "' fill='#" << std::hex << (0x102030 + c * 0x040506) % 0xFFFFFF << std::dec
                << "' fill-opacity='0.6'/>";
        svg << "</svg>";
    }
    return names;
}

// Frames of a runtime page of 8 image widgets from the frame that asks for its pictures until the
// last is on the device, on the software driver: with pictures 1, the page of large pictures
// above; with 0, as many frames of the same page without pictures. With thread 0 the window has no
// texture thread. Counters: the longest frame,
// the 99th percentile and the longest frame's processor time on the frame thread (what a loaded
// machine does not add); goal: no frame longer than 20 ms.
void BM_PageFramesWhilePicturesArrive(benchmark::State& state) {
    const bool pictures = state.range(0) != 0;
    VirtualDisplay display(1440, 920);
    GraphicsDevice device;
    if (!OpenWindow(state, display, device, 1440, 920, state.range(1) != 0)) return;
    InterfaceFontGui gui;
    HmiImageCache cache(device.textures(), hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER));
    PageBenchProject page;
    HmiProjectModel& model = page.model;
    model.NewProject();
    model.widgets.clear();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("rididod-bench-arrive-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    model.SetProjectFile(folder / "page.hmi");
    page.display.load_image = [&cache](const std::filesystem::path& path) { return cache.Load(path); };
    const std::vector<std::string> names = PagePictures(folder);
    for (std::size_t p = 0; p < names.size(); ++p) {
        HmiWidget widget;
        widget.id = static_cast<int>(p) + 1;
        widget.page_id = model.pages.front().id;
        widget.type = kHmiWidgetImage;
        widget.x = static_cast<float>((p % 4) * 350);
        widget.y = static_cast<float>((p / 4) * 420);
        widget.width = 340.0f;
        widget.height = 400.0f;
        widget.image_path = pictures ? names[p] : "";
        widget.image_mode = static_cast<int>(p % 3);
        model.widgets.push_back(widget);
    }
    model.current_page_id = model.pages.front().id;
    static int arriving_frames = 0;
    std::vector<double> times;
    double longest_processor = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        cache.Clear();
        state.ResumeTiming();
        int frames = 0;
        bool loading = true;
        do {
            const auto start = std::chrono::steady_clock::now();
            const double processor = ThreadProcessorMilliseconds();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            bool modified = false;
            hmi::DrawRuntimePage(page.model, page.display, page.display_host, false, modified, false);
            ImGui::Render();
            loading = pictures ? cache.LoadsRunning() : frames + 1 < arriving_frames;
            glFinish();
            times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
            longest_processor = std::max(longest_processor, ThreadProcessorMilliseconds() - processor);
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (loading);
        if (pictures) arriving_frames = std::max(arriving_frames, frames);
    }
    for (const std::string& name : names) {
        const HmiImage image = cache.Load(folder / name);
        if (pictures && image.texture == nullptr) state.SkipWithError((name + ": " + image.error).c_str());
    }
    std::filesystem::remove_all(folder);
    std::sort(times.begin(), times.end());
    state.counters["longest_frame_ms"] = times.back();
    state.counters["p99_frame_ms"] = times[times.size() * 99 / 100];
    state.counters["longest_frame_cpu_ms"] = longest_processor;
    state.counters["frames"] = static_cast<double>(times.size()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PageFramesWhilePicturesArrive)
    ->ArgNames({"pictures", "thread"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
