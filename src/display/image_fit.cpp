/*
 * Places an image in a box by comparing their aspect ratios, giving a rectangle relative to the
 * box and the texture part to show.
 */
#include "display/image_fit.h"

namespace hmi {

ImageFit FitImageRect(float box_w, float box_h, int image_w, int image_h, int mode) {
    ImageFit fit;
    // The negated comparisons also turn away NaN sizes.
    if (!(box_w > 0.0f) || !(box_h > 0.0f) || image_w < 1 || image_h < 1) return fit;
    const float image_aspect = static_cast<float>(image_w) / static_cast<float>(image_h);
    const float box_aspect = box_w / box_h;
    if (mode == 1 || mode == 2) {
        fit.width = box_w;
        fit.height = box_h;
        if (mode == 2) {
            if (image_aspect <= box_aspect) {
                // A 100×100 image in a 200×100 box: (1 - 1/2) / 2 = 0.25, so rows 0.25 to 0.75
                // show.
                fit.v_min = (1.0f - image_aspect / box_aspect) / 2.0f;
                fit.v_max = 1.0f - fit.v_min;
            } else {
                fit.u_min = (1.0f - box_aspect / image_aspect) / 2.0f;
                fit.u_max = 1.0f - fit.u_min;
            }
        }
        return fit;
    }
    if (image_aspect <= box_aspect) {
        // The same image here: width 100, x = 50.
        fit.width = image_aspect * box_h;
        fit.height = box_h;
        fit.x = (box_w - fit.width) / 2.0f;
    } else {
        fit.width = box_w;
        fit.height = box_w / image_aspect;
        fit.y = (box_h - fit.height) / 2.0f;
    }
    return fit;
}

}  // namespace hmi
