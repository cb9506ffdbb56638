#include "display/svg/bounded_svg_renderer.h"

#include <memory>
#include <stdexcept>

#include "display/svg/svg_render_request.h"
#include "platform/program_folder.h"

namespace hmi_svg {
namespace {

RgbaImage Ask(hmi::platform::WorkerProcess& worker, const SvgRenderRequest& request) {
    std::string answer;
    if (!worker.Ask(EncodeRequest(request), BoundedSvgRenderer::kProcessorLimit, kMaxAnswerBytes, answer)) {
        throw std::runtime_error("SVG渲染失败");
    }
    return ReadAnswer(answer, worker.Shared());
}

}  // namespace

BoundedSvgRenderer::BoundedSvgRenderer(const std::filesystem::path& helper) : worker_(helper, {}, kPixelRegionBytes) {}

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
