// Picture files as a user may put them in a project, through our decode with its limits (PNG,
// JPEG and BMP headers, sizes and truncations, the decoders' memory, a PNG's kept chunks, a JPEG's
// scans and corrupt places): refused with a reason, or pixels of a size within the limits that
// match the size said; never a crash, and never more pixels than the budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "display/raster_decode.h"

namespace {

// The cache's texture budget, and a second one the first byte picks below it.
constexpr std::uint64_t kBudget = 64u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint64_t budget = data[0] == 0 ? kBudget : std::uint64_t{data[0]} << 10;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    hmi_svg::RgbaImage image;
    try {
        image = DecodeRaster(bytes, budget);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::uint64_t pixel_bytes =
        static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) * 4u;
    if (image.width < 1 || image.height < 1 || image.width > 4096 || image.height > 4096 || pixel_bytes > budget ||
        image.pixels.size() != pixel_bytes)
        std::abort();
    return 0;
}
