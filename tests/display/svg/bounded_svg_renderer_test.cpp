#include "display/svg/bounded_svg_renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "display/svg/icon_corpus.h"
#include "display/svg/svg_render_request.h"
#include "model/storage/svg_sanitize.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kBudget = 64u << 20;
const fs::path kHostile = fs::path(RIDIDOD_SOURCE_DIR) / "tests/display/svg/hostile";

std::string Small() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3\" height=\"2\"><rect width=\"3\" height=\"2\" "
           "fill=\"#00ff00\"/></svg>";
}

std::string Failure(hmi_svg::BoundedSvgRenderer& renderer, const std::string& svg) {
    try {
        renderer.Render(svg, kBudget);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "rendered";
}

// Small drawings that pass the sanitiser yet would take librsvg and cairo seconds to minutes, or
// a gigabyte: each ends as "SVG渲染失败" at the deadline or the memory cap, and the next drawing
// renders in a fresh helper.
TEST(BoundedSvgRenderer, HostileDrawingsFailAndTheNextDrawingRenders) {
    hmi_svg::BoundedSvgRenderer renderer(SVG_RENDER_HELPER);
    int fixtures = 0;
    for (const auto& entry : fs::directory_iterator(kHostile)) {
        const std::string svg = icon_corpus::ReadFile(entry.path());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_THROW(hmi_svg::Sanitize(svg)) << "the sanitiser's limits let it through";
        EXPECT_EQ(Failure(renderer, svg), "SVG渲染失败");
        const hmi_svg::RgbaImage image = renderer.Render(Small(), kBudget);
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.pixels[1], 255);
        ++fixtures;
    }
    EXPECT_EQ(fixtures, 4);
}

TEST(BoundedSvgRenderer, GivesTheRendererAnswersAndRefusals) {
    hmi_svg::BoundedSvgRenderer renderer(SVG_RENDER_HELPER);
    const hmi_svg::RgbaImage image = renderer.Render(Small(), kBudget);
    EXPECT_EQ(image.pixels, hmi_svg::RenderRgba(Small()).pixels);
    EXPECT_EQ(Failure(renderer, "<g/>"), "SVG根节点无效");
    EXPECT_THROW(renderer.Render(Small(), 3 * 2 * 4 - 1), hmi_svg::SvgOverBudget);
    EXPECT_EQ(renderer.Render(Small(), 3 * 2 * 4).width, 3);
    const std::string sanitized = hmi_svg::Sanitize(Small());
    EXPECT_EQ(renderer.RenderSanitized(sanitized, 30, 20).pixels,
              hmi_svg::RenderSanitizedRgba(sanitized, 30, 20).pixels);

    hmi_svg::BoundedSvgRenderer missing("/nonexistent/RididodSvgRender");
    EXPECT_EQ(Failure(missing, Small()), "SVG渲染失败");
}

}  // namespace
