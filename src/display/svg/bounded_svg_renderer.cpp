#include "display/svg/bounded_svg_renderer.h"

#include <memory>
#include <stdexcept>

#include "display/svg/svg_render_request.h"
#include "platform/program_folder.h"

namespace hmi_svg {
namespace {

// The largest picture the renderer makes (4194304 pixels of RGBA) and its head.
constexpr std::size_t kMaxAnswerBytes = (std::size_t{4194304} * 4u) + 64u;

RgbaImage Ask(hmi::platform::WorkerProcess& worker, const SvgRenderRequest& request) {
    std::string answer;
    if (!worker.Ask(EncodeRequest(request), BoundedSvgRenderer::kProcessorLimit, kMaxAnswerBytes, answer)) {
        throw std::runtime_error("SVG渲染失败");
    }
    return ReadAnswer(answer);
}

}  // namespace

BoundedSvgRenderer::BoundedSvgRenderer(const std::filesystem::path& helper) : worker_(helper, {}) {}

RgbaImage BoundedSvgRenderer::Render(const std::string& svg, std::uint64_t max_bytes) {
    SvgRenderRequest request;
    request.max_bytes = max_bytes;
    request.svg = svg;
    return Ask(worker_, request);
}

RgbaImage BoundedSvgRenderer::RenderSanitized(const std::string& sanitized, int width, int height) {
    SvgRenderRequest request;
    request.whole_file = false;
    request.width = width;
    request.height = height;
    request.svg = sanitized;
    return Ask(worker_, request);
}

std::filesystem::path BoundedSvgRenderer::HelperBesideProgram() { return hmi::platform::ProgramFolder() / kHelperName; }

SvgRendering BoundedSvgRendering(const std::filesystem::path& helper) {
    const auto renderer = std::make_shared<BoundedSvgRenderer>(helper);
    return {[renderer](const std::string& svg, std::uint64_t max_bytes) { return renderer->Render(svg, max_bytes); },
            [renderer] { renderer->Cancel(); }};
}

}  // namespace hmi_svg
