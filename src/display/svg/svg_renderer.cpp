#include "display/svg/svg_renderer.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "model/storage/svg_sanitize.h"

namespace hmi_svg {
namespace {

constexpr double kMaxSide = 4096.0;
constexpr std::int64_t kMaxPixels = 4194304;

struct Size {
    double width = 0.0;
    double height = 0.0;
};

struct HandleDeleter {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;

// From memory and without a base file: a reference to anything outside the bytes cannot resolve.
Handle LoadDocument(const std::string& sanitized) {
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(sanitized.data()), sanitized.size(), &error);
    if (error) g_error_free(error);
    if (!handle) throw std::runtime_error("SVG图形解析失败");
    return Handle(handle);
}

// The root's absolute width and height, else its viewBox size.
Size DocumentSize(RsvgHandle* handle) {
    Size size;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &size.width, &size.height)) return size;
    gboolean has_width = FALSE;
    gboolean has_height = FALSE;
    gboolean has_view_box = FALSE;
    RsvgLength width;
    RsvgLength height;
    RsvgRectangle view_box;
    rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &width, &has_height, &height, &has_view_box, &view_box);
    if (!has_view_box) return {};
    return {view_box.width, view_box.height};
}

bool UsableSide(double side) { return std::isfinite(side) && side > 0.0 && side <= kMaxSide; }

// Cairo keeps premultiplied alpha in native-endian 32-bit words; the result wants straight
// R, G, B, A bytes.
void CopyStraightRgba(cairo_surface_t* surface, RgbaImage& image) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    std::uint8_t* out = image.pixels.data();
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < image.width; ++x, out += 4) {
            std::uint32_t word;
            std::memcpy(&word, row + x * 4, 4);
            const std::uint32_t alpha = word >> 24;
            const std::uint32_t channels[3] = {(word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF};
            // Most pixels are empty or opaque: only the edges need the division.
            for (int c = 0; c < 3; ++c) {
                out[c] = alpha == 255 ? static_cast<std::uint8_t>(channels[c])
                         : alpha == 0 ? 0
                                      : static_cast<std::uint8_t>(channels[c] * 255 / alpha);
            }
            out[3] = static_cast<std::uint8_t>(alpha);
        }
    }
}

RgbaImage Render(RsvgHandle* handle, Size size, int width, int height) {
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("SVG渲染失败");
    }
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    cairo_scale(context.get(), width / size.width, height / size.height);
    const RsvgRectangle viewport{0.0, 0.0, size.width, size.height};
    GError* error = nullptr;
    const gboolean rendered = rsvg_handle_render_document(handle, context.get(), &viewport, &error);
    if (error) g_error_free(error);
    cairo_surface_flush(surface.get());
    if (!rendered || cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("SVG渲染失败");
    }
    RgbaImage image;
    image.width = width;
    image.height = height;
    CopyStraightRgba(surface.get(), image);
    return image;
}

const char* const kSizeMessage = "SVG须有有效宽高或viewBox，尺寸上限4096×4096";

}  // namespace

RgbaImage RenderRgba(const std::string& svg) {
    return RenderRgba(svg, [](int, int) {});
}

RgbaImage RenderRgba(const std::string& svg, const std::function<void(int width, int height)>& check_size) {
    const Handle handle = LoadDocument(Sanitize(svg));
    const Size size = DocumentSize(handle.get());
    if (!UsableSide(size.width) || !UsableSide(size.height)) throw std::runtime_error(kSizeMessage);
    const auto width = static_cast<std::int64_t>(std::ceil(size.width));
    const auto height = static_cast<std::int64_t>(std::ceil(size.height));
    if (width * height > kMaxPixels) throw std::runtime_error("SVG渲染上限400万像素");
    check_size(static_cast<int>(width), static_cast<int>(height));
    return Render(handle.get(), size, static_cast<int>(width), static_cast<int>(height));
}

RgbaImage RenderSanitizedRgba(const std::string& sanitized, int width, int height) {
    const Handle handle = LoadDocument(sanitized);
    const Size size = DocumentSize(handle.get());
    if (!UsableSide(size.width) || !UsableSide(size.height) || width < 1 || height < 1 || width > kMaxSide ||
        height > kMaxSide) {
        throw std::runtime_error(kSizeMessage);
    }
    if (static_cast<std::int64_t>(width) * height > kMaxPixels) {
        throw std::runtime_error("SVG渲染上限400万像素");
    }
    return Render(handle.get(), size, width, height);
}

}  // namespace hmi_svg
