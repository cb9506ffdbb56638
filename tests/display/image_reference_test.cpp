/*
 * Draws picture references through hmi::DrawImage into a captured ImGui draw list and checks the
 * result by vertex colour, position and texture coordinate. The early tests put a stub in the
 * display's load_image, so layout and error texts are tested without files. The last two put a
 * real HmiImageCache there, which loads in the background: the first frame gets a placeholder, and
 * later frames, each followed by the cache's LoadsRunning, go on until the picture appears.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "display/display_state.h"
#include "display/display_test_host.h"
#include "display/hmi_image_cache.h"
#include "display/runtime_display.h"
#include "support/counting_textures.h"
#include "support/draw_capture.h"
#include "support/held_svg_rendering.h"
#include "support/temp_folder.h"

namespace {

class DrawImageTest : public DrawCaptureTest {
protected:
    void SetUp() override {
        DrawCaptureTest::SetUp();
        project = std::make_unique<DisplayedProject>();
        project->model.SetProjectFile("/line1/project.hmi");
        // Stands in for the image service: it records the path the reference resolved to and knows
        // one picture, 400x100, whose 4:1 shape makes fit, stretch and fill differ in a square
        // box. The handle is a made-up non-null value that must not be dereferenced.
        project->display.load_image = [this](const std::filesystem::path& path) {
            loaded = path;
            if (path.filename() == "wide.png") return HmiImage{reinterpret_cast<void*>(0x77), 400, 100, ""};
            return HmiImage{nullptr, 0, 0, "图片不存在或无法访问"};
        };
    }
    void TearDown() override {
        project.reset();
        DrawCaptureTest::TearDown();
    }

    // The vertices of the one picture drawn into 200x200 at (100, 100).
    std::vector<ImDrawVert> Draw(const std::string& reference, int mode) {
        BeginCapture();
        hmi::DrawImage(project->model, project->display, reference, mode, ImVec2(100.0f, 100.0f),
                       ImVec2(300.0f, 300.0f), true);
        return EndCapture();
    }

    HmiImage Resolve(const std::string& reference) const {
        return hmi::ResolveImage(project->model, project->display, reference);
    }

    // The placeholder with the reason, drawn while the picture is not ready, and no picture.
    static void ExpectPlaceholder(const std::vector<ImDrawVert>& vertices) {
        EXPECT_GT(CountColor(vertices, kOutline), 0) << "the placeholder's outline";
        EXPECT_GT(CountColor(vertices, 0xFF6EB4F0u), 0) << "the reason";
        EXPECT_EQ(CountColor(vertices, kWhite), 0);
    }

    // The frames after the picture's pixels are ready: the first that shows it, a white picture.
    // Each ends as the frame loop's do, with the cache sending that frame's share to the device.
    std::vector<ImDrawVert> DrawOnceShown(HmiImageCache& cache, const std::string& reference, int mode) {
        std::vector<ImDrawVert> shown;
        // Ends only when a white vertex appears, so the picture must be able to load: a held
        // render has to be released before the call.
        while (CountColor(shown, kWhite) == 0) {
            shown = Draw(reference, mode);
            cache.LoadsRunning();
        }
        EXPECT_EQ(CountColor(shown, kOutline), 0);
        return shown;
    }

    // The tint of a picture's vertices, not the colour of its pixels: the teal drawing below is
    // counted by it too.
    static constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
    static constexpr std::uint32_t kOutline = 0xFF4173BEu;
    std::unique_ptr<DisplayedProject> project;
    std::filesystem::path loaded;
};

TEST_F(DrawImageTest, FitsStretchesAndFillsTheBox) {
    const std::uint32_t white = 0xFFFFFFFFu;
    // Mode 7 is expected to lay out just as mode 0 does. The scale is min(200/400, 200/100) = 0.5,
    // so the picture is 200x50 and centred: y runs from 100 + (200 - 50) / 2 = 175 to 225.
    for (const int mode : {0, 7}) {
        const Bounds fit = BoundsOf(Draw("img\\wide.png", mode), white);
        EXPECT_EQ(loaded, std::filesystem::path("/line1/img/wide.png"));
        EXPECT_FLOAT_EQ(fit.min.x, 100.0f) << mode;
        EXPECT_FLOAT_EQ(fit.max.x, 300.0f) << mode;
        EXPECT_FLOAT_EQ(fit.min.y, 175.0f) << mode;
        EXPECT_FLOAT_EQ(fit.max.y, 225.0f) << mode;
    }
    const Bounds stretch = BoundsOf(Draw("img/wide.png", 1), white);
    EXPECT_FLOAT_EQ(stretch.min.y, 100.0f);
    EXPECT_FLOAT_EQ(stretch.max.y, 300.0f);

    // Fill scales by max(200/400, 200/100) = 2 to 800x200 and crops the sides: 200/800 = 0.25 of
    // the width stays visible, centred, so u runs from 0.375 to 0.625.
    const std::vector<ImDrawVert> fill = Draw("img/wide.png", 2);
    float u_min = 1.0f;
    float u_max = 0.0f;
    for (const ImDrawVert& v : fill) {
        u_min = std::min(u_min, v.uv.x);
        u_max = std::max(u_max, v.uv.x);
    }
    EXPECT_FLOAT_EQ(u_min, 0.375f);
    EXPECT_FLOAT_EQ(u_max, 0.625f);
    const Bounds covered = BoundsOf(fill, white);
    EXPECT_FLOAT_EQ(covered.min.y, 100.0f);
    EXPECT_FLOAT_EQ(covered.max.x, 300.0f);
}

TEST_F(DrawImageTest, FailuresShowTheOutlineAndTheReason) {
    const std::vector<ImDrawVert> missing = Draw("img/missing.png", 0);
    const Bounds outline = BoundsOf(missing, 0xFF4173BEu);
    EXPECT_NEAR(outline.min.x, 100.0f, 0.5f);
    EXPECT_NEAR(outline.max.y, 300.0f, 0.5f);
    EXPECT_GT(CountColor(missing, 0xFF6EB4F0u), 0) << "the reason is written";

    // Both references are turned down with a text other than the stub's, which tells them apart
    // from a file that cannot be loaded.
    EXPECT_EQ(Resolve("").error, "未选择图片");
    EXPECT_NE(Resolve("D:\\pics\\a.png").error.find("Windows"), std::string::npos);
    BeginCapture();
    hmi::DrawImage(project->model, project->display, "img/missing.png", 0, ImVec2(0.0f, 0.0f), ImVec2(50.0f, 50.0f),
                   false);
    EXPECT_TRUE(EndCapture().empty()) << "no placeholder unless asked";
    project->display.load_image = nullptr;
    EXPECT_EQ(Resolve("img/wide.png").error, "未连接图像服务");
}

// A drawing still rendering never holds the frame: the frame draws the placeholder with the
// reason meanwhile, and the picture once it is ready.
TEST_F(DrawImageTest, FrameShowsThePlaceholderWhileAnSvgRenders) {
    TempFolder folder{"svg-frame"};
    std::ofstream(folder.path() / "slow.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='2'>"
                                                 "<rect width='8' height='2' fill='teal'/></svg>";
    HeldSvgRendering rendering;
    CountingTextures textures;
    // Declared last so that it is destroyed before the textures and the rendering it was given.
    // load_image keeps a reference to it, so nothing may ask for a picture once the test body has
    // ended.
    HmiImageCache cache(textures, rendering.Rendering());
    project->model.SetProjectFile((folder.path() / "project.hmi").string());
    project->display.load_image = [&cache](const std::filesystem::path& path) { return cache.Load(path); };

    // The first frame asks for the picture; the frames after it return while the render runs.
    for (int frame = 0; frame < 3; ++frame) {
        ExpectPlaceholder(Draw("slow.svg", 0));
        // Waits until the render has begun, so the next two frames are sure to be drawn while it
        // is held.
        if (frame == 0) rendering.WaitForStarted(1);
    }
    EXPECT_EQ(Resolve("slow.svg").error, "图片加载未完成");

    rendering.Release(false);
    // Stretched, the 8x2 drawing reaches the bottom of the box at 300; fitted it would end at 225.
    const Bounds picture = BoundsOf(DrawOnceShown(cache, "slow.svg", 1), kWhite);
    EXPECT_FLOAT_EQ(picture.min.x, 100.0f);
    EXPECT_FLOAT_EQ(picture.max.y, 300.0f);
    EXPECT_EQ(rendering.started(), 1) << "rendered once";
}

// A large raster picture decodes in the background as well: the frame that asks for it draws the
// placeholder, and a later frame the picture.
TEST_F(DrawImageTest, FrameShowsThePlaceholderWhileARasterPictureDecodes) {
    TempFolder folder{"raster-frame"};
    const std::string made = "convert -size 4096x1024 xc:white '" + (folder.path() / "large.png").string() + "'";
    ASSERT_EQ(std::system(made.c_str()), 0);
    CountingTextures textures;
    HmiImageCache cache(textures, hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER));
    project->model.SetProjectFile((folder.path() / "project.hmi").string());
    project->display.load_image = [&cache](const std::filesystem::path& path) { return cache.Load(path); };

    ExpectPlaceholder(Draw("large.png", 0));
    EXPECT_EQ(textures.made, 0);

    const Bounds picture = BoundsOf(DrawOnceShown(cache, "large.png", 0), kWhite);
    EXPECT_FLOAT_EQ(picture.min.x, 100.0f);
    EXPECT_FLOAT_EQ(picture.max.x, 300.0f);
    EXPECT_FLOAT_EQ(picture.min.y, 175.0f);
    EXPECT_FLOAT_EQ(picture.max.y, 225.0f);
    // At four bytes a pixel a row takes 16 KiB, so 2 MiB holds 128 rows and the 1024 rows need at
    // least 8 textures.
    EXPECT_GE(textures.made, 8) << "16 MiB in bands of at most 2 MiB";
}

}  // namespace
