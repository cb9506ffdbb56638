#pragma once

#include <optional>
#include <vector>

#include "display/svg/svg_document.h"
#include "display/svg/svg_path_data.h"
#include "display/svg/svg_style.h"

namespace hmi_svg {

// The outline of a path or basic shape in its own user space: rounded corners, circles and
// ellipses as cubic segments. Empty when the shape draws nothing (a zero size, a missing
// attribute); nullopt when a path's data fails the strict parse.
std::optional<std::vector<PathSegment>> ElementGeometry(const SvgElement& element, const Viewport& viewport);

// Whether the element draws an outline of its own (as opposed to a container or paint server).
bool IsGeometryElement(const SvgElement& element);

}  // namespace hmi_svg
