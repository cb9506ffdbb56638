#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/records/custom_path.h"

namespace hmi_svg {

// One native shape: an outline in percent of its box, the box in document units, and solid paint.
struct EditableShape {
    HmiCustomPath path;
    std::string name;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // In percent of min(width, height); 1 without a stroke.
    float stroke_width = 1.0f;
    std::vector<float> dash;
    float dash_offset = 0.0f;
    // Packed colours, red in the low byte; the stroke colour is 0 without a stroke.
    std::uint32_t stroke_color = 0;
    std::uint32_t fill_color = 0;
    bool fill = false;
};

struct EditableArtwork {
    float width = 0.0f;
    float height = 0.0f;
    std::vector<EditableShape> shapes;
};

// Sanitises the file's bytes and turns every drawable element into native shapes, or refuses the
// whole drawing with the reason (std::runtime_error) when a shape would not look the same.
EditableArtwork ConvertEditable(const std::string& svg);

}  // namespace hmi_svg
