#pragma once

#include <string>

// The result of an image load: a texture owned by the image cache (null when the load
// failed), its size and the reason of a failure.
struct HmiImage {
    void* texture = nullptr;
    int width = 0;
    int height = 0;
    std::string error;
};
