// What the program and its SVG render helper say to each other, as either may receive it from a
// broken or hostile other side: a request the helper reads either is refused or is exactly what
// the program would have written for it; an answer the program reads is refused (SvgOverBudget or
// a message) or is a picture whose pixels match its size, taken from within the shared pixels
// (as many as the second byte says, in 64-byte steps). The first byte picks the direction.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/svg/svg_render_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string message(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        const std::optional<hmi_svg::SvgRenderRequest> request = hmi_svg::DecodeRequest(message);
        if (request && hmi_svg::EncodeRequest(*request) != message) std::abort();
        return 0;
    }
    if (message.empty()) return 0;
    std::vector<std::uint8_t> shared(static_cast<std::size_t>(data[1]) * 64u);
    for (std::size_t i = 0; i < shared.size(); ++i) shared[i] = static_cast<std::uint8_t>(i * 7);
    hmi_svg::RgbaImage image;
    try {
        image = hmi_svg::ReadAnswer(message.substr(1), shared);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() !=
            static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) * 4u ||
        image.pixels.size() > shared.size() || !std::equal(image.pixels.begin(), image.pixels.end(), shared.begin()))
        std::abort();
    return 0;
}
