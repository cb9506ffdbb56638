// RididodSvgRender: renders the SVG drawings the program sends on descriptor 3, one at a time,
// under a memory cap, into the pixel region the program shares; the program kills it when a
// drawing takes too much processor time.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "display/svg/bounded_svg_renderer.h"
#include "display/svg/svg_render_request.h"
#include "platform/worker_process.h"

namespace {

// An SVG file of at most 256 KiB and its request head.
constexpr std::size_t kMaxRequestBytes = (256u << 10) + 64u;

}  // namespace

int main() {
    if (!hmi::platform::LimitWorkingMemory(hmi_svg::BoundedSvgRenderer::kWorkingMemory)) return 1;
    const std::span<std::uint8_t> pixels = hmi::platform::WorkerSharedRegion();
    if (!hmi::platform::SayWorkerReady()) return 1;
    std::string bytes;
    while (hmi::platform::ReadWorkerRequest(bytes, kMaxRequestBytes)) {
        const std::optional<hmi_svg::SvgRenderRequest> request = hmi_svg::DecodeRequest(bytes);
        if (!request || !hmi::platform::WriteWorkerAnswer(hmi_svg::AnswerRequest(*request, pixels))) return 1;
    }
    return 0;
}
