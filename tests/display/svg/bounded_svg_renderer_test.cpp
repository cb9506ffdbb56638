#include "display/svg/bounded_svg_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/svg/icon_corpus.h"
#include "display/svg/svg_render_request.h"
#include "model/logging/hmi_logger.h"
#include "model/storage/svg_sanitize.h"
#include "support/temp_folder.h"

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
}

int LogLinesWith(const std::string& text) {
    int lines = 0;
    for (const std::string& line : HmiLogger::Instance().Recent())
        lines += line.find(text) != std::string::npos ? 1 : 0;
    return lines;
}

// A helper that is not there, cannot be run or ends at once fails every drawing with the
// renderer's own words, and the log says once why; a helper that runs again is a new story.
TEST(BoundedSvgRenderer, AHelperThatCannotStartIsLoggedOnceWithItsCause) {
    const TempFolder folder("svg-helper");
    const fs::path unrunnable = folder.path() / "RididodSvgRender";
    std::ofstream(unrunnable) << "#!/bin/sh\n";
    fs::permissions(unrunnable, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path quitting = folder.path() / "quitting";
    std::ofstream(quitting) << "#!/bin/sh\nexit 3\n";
    fs::permissions(quitting, fs::perms::owner_all);
    const struct {
        fs::path helper;
        std::string cause;
    } cases[] = {
        {folder.path() / "missing" / "RididodSvgRender", "No such file or directory"},
        {unrunnable, "Permission denied"},
        {quitting, "ended before it was ready, with exit status 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.helper.string());
        HmiLogger::Instance().ClearRecent();
        hmi_svg::BoundedSvgRenderer renderer(c.helper);
        for (int drawing = 0; drawing < 3; ++drawing) EXPECT_EQ(Failure(renderer, Small()), "SVG渲染失败");
        EXPECT_EQ(LogLinesWith(c.helper.string()), 1);
        EXPECT_EQ(LogLinesWith(c.cause), 1);
    }
}

// A picture answer names its size and leaves its pixels in the shared region: one whose pixels
// would reach past the region, or that carries anything more, is refused; the picture that fits
// takes its pixels from the region's start.
TEST(SvgRenderAnswer, TakesOnlyPicturesInsideTheSharedPixels) {
    const auto picture = [](std::int32_t width, std::int32_t height) {
        std::string answer = "P";
        answer.append(reinterpret_cast<const char*>(&width), 4);
        answer.append(reinterpret_cast<const char*>(&height), 4);
        return answer;
    };
    std::vector<std::uint8_t> shared(3 * 2 * 4);
    for (std::size_t i = 0; i < shared.size(); ++i) shared[i] = static_cast<std::uint8_t>(i + 1);
    const struct {
        std::string answer;
        std::size_t shared;
        bool taken;
    } cases[] = {
        {picture(3, 2), shared.size(), true},
        {picture(2, 2), shared.size(), true},
        {picture(3, 2), shared.size() - 1, false},
        {picture(65536, 65536), shared.size(), false},
        {picture(-3, -2), shared.size(), false},
        {picture(3, 0), shared.size(), false},
        {picture(3, 2) + std::string(24, '\x7f'), shared.size(), false},
        {picture(3, 2).substr(0, 8), shared.size(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.answer) + " with " + std::to_string(c.shared) + " bytes shared");
        try {
            const hmi_svg::RgbaImage image =
                hmi_svg::ReadAnswer(c.answer, std::span<const std::uint8_t>(shared.data(), c.shared));
            EXPECT_TRUE(c.taken);
            const auto size = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
            EXPECT_EQ(image.pixels, std::vector<std::uint8_t>(shared.begin(), shared.begin() + size));
        } catch (const std::runtime_error& error) {
            EXPECT_FALSE(c.taken);
            EXPECT_STREQ(error.what(), "SVG渲染失败");
        }
    }
}

}  // namespace
