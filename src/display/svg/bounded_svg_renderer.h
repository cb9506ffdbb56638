#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "display/svg/svg_render_request.h"
#include "display/svg/svg_renderer.h"
#include "platform/worker_process.h"

namespace hmi_svg {

// Renders SVG in a helper process (RididodSvgRender beside the program) that stays for drawing
// after drawing: librsvg and cairo cannot be stopped from inside, so a drawing that would take too
// much processor time or memory costs at most the helper's processor limit for it and its memory
// cap, then the helper is killed and started again for the next drawing. A drawing that is merely
// slow to arrive on a loaded machine is taken. The pixels come back through memory shared with
// the helper, of the largest picture's size. Every failure of the helper reads "SVG渲染失败"; a
// helper that cannot be started (not there, not executable) fails every drawing, and why is
// logged once.
// One caller thread at a time.
class BoundedSvgRenderer {
public:
    static constexpr std::chrono::milliseconds kProcessorLimit{2000};
    static constexpr std::uint64_t kWorkingMemory = 256u << 20;
    static constexpr const char* kHelperName = "RididodSvgRender";

    explicit BoundedSvgRenderer(const std::filesystem::path& helper);

    // As RenderRgba; throws SvgOverBudget when the picture's pixels would take more than max_bytes.
    RgbaImage Render(const std::string& svg, std::uint64_t max_bytes);
    // As RenderSanitizedRgba.
    RgbaImage RenderSanitized(const std::string& sanitized, int width, int height);

    // Ends a render running now (from any thread); it fails with "SVG渲染失败".
    void Cancel() { worker_.Kill(); }

    // The helper beside the running program.
    static std::filesystem::path HelperBesideProgram();

private:
    RgbaImage Ask(const SvgRenderRequest& request);

    hmi::platform::WorkerProcess worker_;
    // The start failure last logged: the next drawing of a helper that is still missing logs
    // nothing again.
    std::string logged_start_failure_;
};

// What a picture cache needs of SVG rendering: the render of a file's bytes within a pixel
// budget (as BoundedSvgRenderer::Render), and a way to end the render running on another thread.
struct SvgRendering {
    std::function<RgbaImage(const std::string& svg, std::uint64_t max_bytes)> render;
    std::function<void()> cancel;
};

// Rendering through one BoundedSvgRenderer with the given helper.
SvgRendering BoundedSvgRendering(const std::filesystem::path& helper = BoundedSvgRenderer::HelperBesideProgram());

}  // namespace hmi_svg
