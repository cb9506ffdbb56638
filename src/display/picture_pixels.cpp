#include "display/picture_pixels.h"

#include <cstddef>

#include "platform/large_pages.h"

std::vector<std::uint8_t> NewPicturePixels(int width, int height) {
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
    std::vector<std::uint8_t> pixels;
    // Taken untouched first, so that the advice comes before the first write.
    pixels.reserve(bytes);
    hmi::platform::PreferLargePages(pixels.data(), bytes);
    pixels.resize(bytes);
    return pixels;
}
