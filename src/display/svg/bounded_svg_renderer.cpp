/*
 * Sends each drawing as an encoded request to one long-lived helper process and decodes the answer
 * together with the memory shared with it. Both render methods only fill in a request; Ask does
 * the exchange, the logging and the throwing. The free function at the end makes one renderer
 * usable from several threads: its two callbacks share ownership of the renderer, a lock and a
 * cancelled flag.
 */
#include "display/svg/bounded_svg_renderer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "model/logging/hmi_logger.h"
#include "platform/program_folder.h"

namespace hmi_svg {

RgbaImage BoundedSvgRenderer::Ask(const SvgRenderRequest& request) {
    std::string answer;
    if (!worker_.Ask(EncodeRequest(request), kProcessorLimit, kMaxAnswerBytes, answer)) {
        const std::string& cause = worker_.start_failure();
        // Logged only when the cause differs from the last one, so a row of pictures failing for
        // the same reason gives one line.
        if (!cause.empty() && cause != logged_start_failure_) {
            HmiLogger::Instance().Write(HmiLogLevel::Error, "HmiImage",
                                        "the SVG render helper is not running, so every SVG picture fails: " + cause);
        }
        // An empty cause is stored too, so the same start failure is logged again after a drawing
        // that failed for another reason.
        logged_start_failure_ = cause;
        throw std::runtime_error("SVG渲染失败");
    }
    logged_start_failure_.clear();
    return ReadAnswer(answer, worker_.Shared());
}

BoundedSvgRenderer::BoundedSvgRenderer(const std::filesystem::path& helper) : worker_(helper, {}, kPixelRegionBytes) {}

RgbaImage BoundedSvgRenderer::Render(const std::string& svg, std::uint64_t max_bytes) {
    SvgRenderRequest request;
    request.max_bytes = max_bytes;
    request.svg = svg;
    return Ask(request);
}

RgbaImage BoundedSvgRenderer::RenderSanitized(const std::string& sanitized, int width, int height) {
    SvgRenderRequest request;
    request.whole_file = false;
    request.width = width;
    request.height = height;
    request.svg = sanitized;
    return Ask(request);
}

std::filesystem::path BoundedSvgRenderer::HelperBesideProgram() { return hmi::platform::ProgramFolder() / kHelperName; }

SvgRendering BoundedSvgRendering(const std::filesystem::path& helper) {
    // Renders come from the threads of a picture queue, which may run two pieces at once when one
    // is slow: they take the one helper in turn. Once cancelled, no render starts a helper again.
    struct Shared {
        explicit Shared(const std::filesystem::path& helper) : renderer(helper) {}
        BoundedSvgRenderer renderer;
        std::mutex in_turn;
        std::atomic<bool> cancelled{false};
    };
    const auto shared = std::make_shared<Shared>(helper);
    return {[shared](const std::string& svg, std::uint64_t max_bytes) {
                const std::lock_guard<std::mutex> lock(shared->in_turn);
                if (shared->cancelled) throw std::runtime_error("SVG渲染失败");
                return shared->renderer.Render(svg, max_bytes);
            },
            [shared] {
                // Takes no lock, because a running render holds it until it ends. The flag is set
                // before the kill so that a render waiting for its turn fails at its check.
                shared->cancelled = true;
                shared->renderer.Cancel();
            }};
}

}  // namespace hmi_svg
