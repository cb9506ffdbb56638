// A 4096x4096 picture sent to real OpenGL textures (Mesa on an Xvfb display of its own): the
// longest frame's share through the image cache, which sends a band of rows a frame, against the
// same pixels sent whole in one call, as one frame did before.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "display/hmi_image_cache.h"
#include "display/raster_decode.h"
#include "shell/window/graphics_device.h"
#include "shell/workbench/virtual_display.h"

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

void BM_LargePictureUploadLongestFrame(benchmark::State& state) {
    VirtualDisplay display(1024, 768);
    if (!display.ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    GraphicsDevice device;
    WindowOptions options;
    options.rect = WindowRect{0, 0, 1024, 768};
    if (!device.Create(options)) {
        state.SkipWithError(device.error().c_str());
        return;
    }
    hmi::platform::TextureFactory& textures = device.textures();
    const auto file = LargePicture();
    const hmi_svg::RgbaImage decoded = DecodeRasterPixels(file, std::filesystem::file_size(file), 4096, 4096);
    double whole = 0.0;
    double longest_share = 0.0;
    int frames = 0;
    for (auto _ : state) {
        // The anchor: every pixel in one call, finished so that the driver's work is counted.
        auto start = std::chrono::steady_clock::now();
        const hmi::platform::TextureResult made = textures.CreateTexture(decoded.pixels.data(), 4096, 4096);
        glFinish();
        whole = std::max(whole, Milliseconds(std::chrono::steady_clock::now() - start));
        textures.ReleaseTexture(made.texture);

        HmiImageCache cache(textures);
        HmiImage image = cache.Load(file);
        frames = 0;
        while (image.error == HmiImageCache::kLoadingMessage) {
            start = std::chrono::steady_clock::now();
            cache.LoadsRunning();
            glFinish();
            longest_share = std::max(longest_share, Milliseconds(std::chrono::steady_clock::now() - start));
            image = cache.Load(file);
            ++frames;
            std::this_thread::yield();
        }
        if (image.texture == nullptr) {
            state.SkipWithError(image.error.c_str());
            break;
        }
    }
    std::filesystem::remove(file);
    state.counters["whole_upload_ms"] = whole;
    state.counters["longest_frame_share_ms"] = longest_share;
    state.counters["bands"] = 4096.0 * 4096.0 * 4.0 / static_cast<double>(HmiImageCache::kBytesSentPerFrame);
}
BENCHMARK(BM_LargePictureUploadLongestFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
