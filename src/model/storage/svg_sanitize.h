#pragma once

#include <string>

namespace hmi_svg {

// The gate every SVG file passes before use: refuses anything outside a small subset of SVG
// (basic shapes, groups, solid colours, internal gradients) and returns a rewritten copy that
// holds only what passed. A refusal throws std::runtime_error with a Chinese reason.
std::string Sanitize(const std::string& svg);

}  // namespace hmi_svg
