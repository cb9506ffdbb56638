#pragma once

#include <vector>

#include "model/records/custom_path.h"

namespace hmi_svg {

struct DocumentSize {
    double width = 0.0;
    double height = 0.0;
};

// The sub-paths of one filled element (document units, all closed) regrouped into outer rings
// with their holes by box containment, each nesting proven by the path mesh; islands inside holes
// become rings of their own. stroke_width is the element's stroke in document units (0 without).
std::vector<HmiCustomPath> GroupCompoundFill(const std::vector<HmiCustomPath>& sub_paths, DocumentSize document,
                                             double stroke_width, bool stroked, bool even_odd);

// The box of a path's points and the control points of its curved segments.
struct PathBounds {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};
PathBounds OutlineBounds(const HmiCustomPath& path);

}  // namespace hmi_svg
