#pragma once

namespace hmi {

// Where an image lands inside a box, and which part of it is shown.
struct ImageFit {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float u_min = 0.0f;
    float v_min = 0.0f;
    float u_max = 1.0f;
    float v_max = 1.0f;
};

// Mode 1 stretches, 2 fills the box and crops the image, anything else fits it inside, centred.
// An empty box or image gives an empty rectangle with the whole image.
ImageFit FitImageRect(float box_w, float box_h, int image_w, int image_h, int mode);

}  // namespace hmi
