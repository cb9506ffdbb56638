/*
 * Checks how an SVG text becomes straight-alpha RGBA bytes: which bitmap size the document yields,
 * which sizes are refused and with what words, and what the pixels hold. Small drawings with known
 * edges and colours are rendered, and single bytes are read at (y * width + x) * 4. The variants
 * that write into a caller's bytes are held against those that return an image of their own.
 */
#include "display/svg/svg_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Sizes are passed as text so that a test can give fractions such as "100.2" just as a document
// would.
std::string Sized(const std::string& width, const std::string& height, const std::string& body = "") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height + "\">" + body +
           "</svg>";
}

// Returns the error's words, or "rendered" when nothing was thrown, so an unexpected success shows
// up as a plain text mismatch.
std::string Refusal(const std::string& svg) {
    try {
        hmi_svg::RenderRgba(svg);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "rendered";
}

// The cache refuses an over-budget picture through the check: it must come before any pixel.
TEST(SvgRenderer, SizeCheckRefusesBeforeRendering) {
    // Not derived from std::exception, so the test also shows that whatever the check throws
    // reaches the caller unchanged.
    struct Refused {};
    int seen_width = 0;
    int seen_height = 0;
    EXPECT_THROW(hmi_svg::RenderRgba(Sized("2048", "1024.5"),
                                     [&](int width, int height) {
                                         seen_width = width;
                                         seen_height = height;
                                         throw Refused{};
                                     }),
                 Refused);
    EXPECT_EQ(seen_width, 2048);
    // A fractional size is rounded up before the check sees it: 1024.5 becomes 1025.
    EXPECT_EQ(seen_height, 1025);
    // A check that returns lets the render go on, giving 24 bytes for 3 x 2 pixels.
    EXPECT_EQ(hmi_svg::RenderRgba(Sized("3", "2"), [](int, int) {}).pixels.size(), 3u * 2u * 4u);
}

TEST(SvgRenderer, SizesTheBitmapByTheDocumentWithinItsLimits) {
    const std::string size = "SVG须有有效宽高或viewBox，尺寸上限4096×4096";
    const std::string pixels = "SVG渲染上限400万像素";
    // Both sides are within 4096, but 2049 * 2048 = 4196352 pixels is just over the 2048 * 2048 =
    // 4194304 accepted below.
    EXPECT_EQ(Refusal(Sized("2049", "2048")), pixels);
    // Only 4097 pixels in all, so it is the length of the side that gets this refused.
    EXPECT_EQ(Refusal(Sized("4097", "1")), size);
    EXPECT_EQ(Refusal("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), size);
    EXPECT_EQ(Refusal(Sized("0", "10")), size);
    EXPECT_EQ(Refusal("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 0 5\"/>"), size);
    EXPECT_EQ(Refusal("<g/>"), "SVG根节点无效");

    // The accepted side of both limits: the largest square, then a line of the full 4096 pixels.
    const auto largest = hmi_svg::RenderRgba(Sized("2048", "2048"));
    EXPECT_EQ(largest.pixels.size(), 2048u * 2048u * 4u);
    const auto line = hmi_svg::RenderRgba(Sized("4096", "1"));
    EXPECT_EQ(line.width, 4096);
    EXPECT_EQ(line.height, 1);
    const auto fractional = hmi_svg::RenderRgba(Sized("100.2", "50.5"));
    EXPECT_EQ(fractional.width, 101);
    EXPECT_EQ(fractional.height, 51);
    // The size comes from the last two viewBox numbers; the origin 5 5 does not add to it.
    const auto from_view_box = hmi_svg::RenderRgba("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"5 5 24 12\"/>");
    EXPECT_EQ(from_view_box.width, 24);
    EXPECT_EQ(from_view_box.height, 12);
}

TEST(SvgRenderer, GivesStraightAlphaAndLeavesUnpaintedPixelsZero) {
    const auto image =
        hmi_svg::RenderRgba(Sized("4", "2",
                                  "<rect width=\"2\" height=\"2\" fill=\"#c08040\" fill-opacity=\"0.5\"/>"
                                  "<rect x=\"2\" width=\"1\" height=\"2\" fill=\"#00ff00\"/>"));
    ASSERT_EQ(image.pixels.size(), 4u * 2u * 4u);
    // Points at the pixel's four bytes, red, green, blue and alpha, in rows from the top: pixel(2,
    // 0) starts at byte 8.
    const auto pixel = [&](int x, int y) { return &image.pixels[(y * image.width + x) * 4]; };
    const std::uint8_t* half = pixel(0, 1);
    EXPECT_NEAR(half[3], 128, 1);
    // Unpremultiplied: each channel back near its own value, not halved.
    EXPECT_NEAR(half[0], 0xc0, 2);
    // Going through half alpha costs some rounding, hence the tolerance: 0x40 is 64, held as 32 at
    // alpha 128, and comes back as 32 * 255 / 128 = 63.75.
    EXPECT_NEAR(half[1], 0x80, 2);
    EXPECT_NEAR(half[2], 0x40, 2);
    const std::uint8_t* green = pixel(2, 0);
    EXPECT_EQ(green[0], 0);
    EXPECT_EQ(green[1], 255);
    EXPECT_EQ(green[2], 0);
    EXPECT_EQ(green[3], 255);
    for (int y = 0; y < 2; ++y) {
        const std::uint8_t* empty = pixel(3, y);
        // The colour bytes must be zero as well as the alpha, since any set bit would survive the
        // OR.
        EXPECT_EQ(empty[0] | empty[1] | empty[2] | empty[3], 0);
    }
}

TEST(SvgRenderer, StretchesTheDocumentOntoTheRequestedPixels) {
    const auto image = hmi_svg::RenderSanitizedRgba(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
        "<rect width=\"5\" height=\"10\"/></svg>",
        20, 10);
    // The 10 x 10 document is stretched by 2 across and 1 down, so the rectangle's edge at x = 5
    // falls between pixel columns 9 and 10.
    EXPECT_EQ(image.pixels[(5 * 20 + 9) * 4 + 3], 255);
    EXPECT_EQ(image.pixels[(5 * 20 + 10) * 4 + 3], 0);
}

// Rendering into given bytes (the helper's shared pixels, which hold the last picture): the same
// pixels as an image of their own, over whatever the bytes held, and nothing written past them;
// bytes too few for the picture are refused.
TEST(SvgRenderer, RendersIntoGivenBytesOverWhatTheyHeld) {
    const std::string svg =
        Sized("4", "2", "<rect x=\"1\" width=\"2\" height=\"1\" fill=\"#c08040\" fill-opacity=\"0.5\"/>");
    const hmi_svg::RgbaImage image = hmi_svg::RenderRgba(svg);
    // Four bytes more than the picture's 32 act as a guard. The filler is not zero, so unpainted
    // pixels match only if the render clears them.
    std::vector<std::uint8_t> bytes(image.pixels.size() + 4, 0xAA);
    const hmi_svg::PixelSize size = hmi_svg::RenderRgbaInto(
        svg, [](int, int) {}, bytes);
    EXPECT_EQ(size.width, 4);
    EXPECT_EQ(size.height, 2);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 4), image.pixels);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 4, bytes.end()), std::vector<std::uint8_t>(4, 0xAA));

    const std::string sanitized =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"5\" height=\"10\"/></svg>";
    // Dirties the bytes again, so the second render cannot pass on what the first one left.
    std::fill(bytes.begin(), bytes.end(), 0xAA);
    hmi_svg::RenderSanitizedRgbaInto(sanitized, 4, 2, bytes);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 4),
              hmi_svg::RenderSanitizedRgba(sanitized, 4, 2).pixels);
    try {
        // 31 bytes, one short of the 4 x 2 picture.
        hmi_svg::RenderSanitizedRgbaInto(sanitized, 4, 2, std::span<std::uint8_t>(bytes.data(), 4 * 2 * 4 - 1));
        ADD_FAILURE() << "rendered into too few bytes";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "SVG渲染失败");
    }
}

// Thirty nested groups scaling by a million each are within the sanitiser's limits, but the
// transform they make is beyond what the rasteriser can hold.
TEST(SvgRenderer, UnusableTransformFailsTheRender) {
    std::string body = "<rect width=\"10\" height=\"10\"/>";
    // Each pass wraps the body in one more group, so the scales multiply to 10 to the power 180.
    for (int i = 0; i < 30; ++i) body = "<g transform=\"scale(1000000)\">" + body + "</g>";
    EXPECT_EQ(Refusal(Sized("64", "64", body)), "SVG渲染失败");
}

}  // namespace
