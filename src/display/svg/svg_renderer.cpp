/*
 * Renders SVG text to straight-alpha RGBA pixels with librsvg and Cairo. RenderFile sanitises its
 * input and takes the pixel size from the document, while RenderSanitized expects sanitised input
 * and a size from the caller. Both then load the document, check the limits, obtain cleared memory
 * from PixelsFor and draw through Render. The memory is either a new image's vector or the
 * caller's span, chosen by the Target type. Failures surface as exceptions, and the limits are
 * tested before pixel memory is touched.
 */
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
// Tighter than the side limit alone: a picture 4096 wide may be at most 1024 high. The shared
// pixel region in svg_render_request.h is sized for this same count, so the two have to change
// together.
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
    // The library's own error text is dropped; callers get the fixed message below.
    if (error) g_error_free(error);
    if (!handle) throw std::runtime_error("SVG图形解析失败");
    return Handle(handle);
}

// The root's absolute width and height, else its viewBox size.
Size IntrinsicDocumentSize(RsvgHandle* handle) {
    Size size;
    // Fails when width or height cannot be turned into pixels without a viewport, as with
    // percentages.
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &size.width, &size.height)) return size;
    gboolean has_width = FALSE;
    gboolean has_height = FALSE;
    gboolean has_view_box = FALSE;
    RsvgLength width;
    RsvgLength height;
    RsvgRectangle view_box;
    rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &width, &has_height, &height, &has_view_box, &view_box);
    // Zero sides, which UsableSide then refuses.
    if (!has_view_box) return {};
    return {view_box.width, view_box.height};
}

// Also guards the arithmetic that follows: the side can be divided by, and its rounded-up value
// fits an int.
bool UsableSide(double side) { return std::isfinite(side) && side > 0.0 && side <= kMaxSide; }

// Cairo keeps premultiplied alpha in native-endian 32-bit words; the result wants straight
// R, G, B, A bytes, written over the words in place.
void StraightenRgba(std::uint8_t* pixels, std::size_t count) {
    // count is in pixels, not bytes.
    for (std::uint8_t* out = pixels; out != pixels + count * 4; out += 4) {
        std::uint32_t word;
        // The whole word is read before its bytes are overwritten, which is what allows working in
        // place.
        std::memcpy(&word, out, 4);
        const std::uint32_t alpha = word >> 24;
        const std::uint32_t channels[3] = {(word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF};
        // Most pixels are empty or opaque: only the edges need the division.
        for (int c = 0; c < 3; ++c) {
            // Undoes the multiplication by alpha, rounding down: red 64 at alpha 128 gives 64 *
            // 255 / 128 = 127. A premultiplied channel does not exceed its alpha, so the result
            // fits a byte, and the zero case avoids dividing by zero.
            out[c] = alpha == 255 ? static_cast<std::uint8_t>(channels[c])
                     : alpha == 0 ? 0
                                  : static_cast<std::uint8_t>(channels[c] * 255 / alpha);
        }
        out[3] = static_cast<std::uint8_t>(alpha);
    }
}

// Renders onto `out`, width x height words without gaps that are all zero (cairo draws onto a
// clear surface), and leaves straight RGBA there.
void Render(RsvgHandle* handle, Size size, int width, int height, std::uint8_t* out) {
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create_for_data(out, CAIRO_FORMAT_ARGB32, width, height, width * 4));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("SVG渲染失败");
    }
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    // Maps document units onto the whole bitmap, each axis on its own. A document 10.5 wide drawn
    // 11 pixels wide is scaled by 11 / 10.5, so no partly covered column is left at the edge.
    cairo_scale(context.get(), width / size.width, height / size.height);
    const RsvgRectangle viewport{0.0, 0.0, size.width, size.height};
    GError* error = nullptr;
    const gboolean rendered = rsvg_handle_render_document(handle, context.get(), &viewport, &error);
    if (error) g_error_free(error);
    // Pending drawing has to reach the memory before it is read.
    cairo_surface_flush(surface.get());
    if (!rendered || cairo_status(context.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("SVG渲染失败");
    }
    // Cairo must let go of the memory before its words are rewritten, because straight RGBA is no
    // longer the format the surface was created with.
    context.reset();
    surface.reset();
    StraightenRgba(out, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

// The pixels of a width x height picture: the image's own, or the start of `out`, cleared.
std::uint8_t* PixelsFor(RgbaImage& image, int width, int height) {
    image.width = width;
    image.height = height;
    // resize zeroes only the bytes it adds, so the image has to arrive empty, as the ones created
    // below do.
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    return image.pixels.data();
}

// A span may still hold an earlier picture, so the part to be drawn on is cleared here; bytes
// beyond the picture are left as they were.
std::uint8_t* PixelsFor(std::span<std::uint8_t> out, int width, int height) {
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (bytes > out.size()) throw std::runtime_error("SVG渲染失败");
    std::memset(out.data(), 0, bytes);
    return out.data();
}

const char* const kSizeMessage = "SVG须有有效宽高或viewBox，尺寸上限4096×4096";

// The picture rendered into `target` (an RgbaImage, or a span of bytes to fill).
template <typename Target>
PixelSize RenderFile(const std::string& svg, const std::function<void(int width, int height)>& check_size,
                     Target& target) {
    // Sanitize comes first, so the parser sees only its output.
    const Handle handle = LoadDocument(Sanitize(svg));
    const Size size = IntrinsicDocumentSize(handle.get());
    if (!UsableSide(size.width) || !UsableSide(size.height)) throw std::runtime_error(kSizeMessage);
    // Rounded up so that no part of the drawing is cut off: 10.2 x 20 becomes 11 x 20.
    const auto width = static_cast<std::int64_t>(std::ceil(size.width));
    const auto height = static_cast<std::int64_t>(std::ceil(size.height));
    if (width * height > kMaxPixels) throw std::runtime_error("SVG渲染上限400万像素");
    const PixelSize pixels{static_cast<int>(width), static_cast<int>(height)};
    // Runs before PixelsFor, which is evaluated only as an argument of Render, so a throw here
    // leaves the target untouched.
    check_size(pixels.width, pixels.height);
    Render(handle.get(), size, pixels.width, pixels.height, PixelsFor(target, pixels.width, pixels.height));
    return pixels;
}

// Does not sanitise; that is the caller's duty. The document's own size must still be usable
// because Render divides by it: 100 x 50 onto 200 x 200 is scaled by 2 across and 4 down.
template <typename Target>
PixelSize RenderSanitized(const std::string& sanitized, int width, int height, Target& target) {
    const Handle handle = LoadDocument(sanitized);
    const Size size = IntrinsicDocumentSize(handle.get());
    if (!UsableSide(size.width) || !UsableSide(size.height) || width < 1 || height < 1 || width > kMaxSide ||
        height > kMaxSide) {
        throw std::runtime_error(kSizeMessage);
    }
    // Widened before multiplying, to match the 64-bit limit.
    if (static_cast<std::int64_t>(width) * height > kMaxPixels) {
        throw std::runtime_error("SVG渲染上限400万像素");
    }
    Render(handle.get(), size, width, height, PixelsFor(target, width, height));
    return {width, height};
}

}  // namespace

RgbaImage RenderRgba(const std::string& svg) {
    // A check that accepts every size, since calling an empty std::function would throw.
    return RenderRgba(svg, [](int, int) {});
}

RgbaImage RenderRgba(const std::string& svg, const std::function<void(int width, int height)>& check_size) {
    RgbaImage image;
    RenderFile(svg, check_size, image);
    return image;
}

RgbaImage RenderSanitizedRgba(const std::string& sanitized, int width, int height) {
    RgbaImage image;
    RenderSanitized(sanitized, width, height, image);
    return image;
}

PixelSize RenderRgbaInto(const std::string& svg, const std::function<void(int width, int height)>& check_size,
                         std::span<std::uint8_t> out) {
    // The span is a view, so the pixels land in the caller's memory even though the span itself
    // was passed by value.
    return RenderFile(svg, check_size, out);
}

PixelSize RenderSanitizedRgbaInto(const std::string& sanitized, int width, int height, std::span<std::uint8_t> out) {
    return RenderSanitized(sanitized, width, height, out);
}

}  // namespace hmi_svg
