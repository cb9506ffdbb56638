#pragma once

#include <string>
#include <utility>
#include <vector>

// One band of a picture held in several textures: whole rows, counted from the band above.
struct HmiImageBand {
    void* texture = nullptr;
    int rows = 0;
};

// The result of an image load: a texture owned by the image cache (null when the load
// failed), its size and the reason of a failure.
struct HmiImage {
    HmiImage() = default;
    HmiImage(void* texture, int width, int height, std::string error)
        : texture(texture), width(width), height(height), error(std::move(error)) {}

    void* texture = nullptr;  // of a banded picture, the top band's
    int width = 0;
    int height = 0;
    std::string error;
    // A large picture is held in bands of rows, top to bottom, each its own texture, so that no
    // frame sends the whole picture to the graphics device; empty when `texture` holds it all.
    std::vector<HmiImageBand> bands;
};
