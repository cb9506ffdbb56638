// An SVG file imported as editable shapes: sanitised, then converted or refused; every shape
// handed out must be a valid path within the limits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "display/svg/svg_shapes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    hmi_svg::EditableArtwork artwork;
    try {
        artwork = hmi_svg::ConvertEditable(input);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (artwork.shapes.empty() || artwork.shapes.size() > 128) std::abort();
    for (const auto& shape : artwork.shapes) {
        if (!shape.path.IsValid() || shape.dash.size() > 16) std::abort();
        if (!(shape.width > 0.0f) || !(shape.height > 0.0f) || !std::isfinite(shape.x) || !std::isfinite(shape.y)) {
            std::abort();
        }
    }
    return 0;
}
