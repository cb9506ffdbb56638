// Pictures on the real workbench on an Xvfb display of the test's own: a runtime page with one
// 400x100 picture, made with ImageMagick, in fit, stretch and fill boxes of 200x200, and a drawing
// in SVG; then the editor's "图片资源" window listing them with thumbnails. Screenshots go to the
// build folder's "screenshots".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "shell/workbench/session_project.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

class PictureSession : public WorkbenchSessionTest<1200, 800> {
protected:
    PictureSession() : WorkbenchSessionTest(1000, 700) {}

    // Yellow on the left to blue on the right, 400x100, in the project's folder.
    void SaveProject() {
        const std::string command = "convert -size 100x400 gradient:blue-yellow -rotate 90 '" +
                                    (sandbox_.work() / "img" / "band.png").string() + "'";
        std::filesystem::create_directories(sandbox_.work() / "img");
        ASSERT_EQ(std::system(command.c_str()), 0);
        TestProjectModel model;
        model.NewProject();
        for (int mode = 0; mode < 3; ++mode) {
            HmiWidget widget;
            widget.id = 10 + mode;
            widget.page_id = model.pages.front().id;
            widget.type = kHmiWidgetImage;
            widget.x = 20.0f + 230.0f * static_cast<float>(mode);
            widget.y = 40.0f;
            widget.width = 200.0f;
            widget.height = 200.0f;
            widget.image_path = (sandbox_.work() / "img" / "band.png").string();  // the save packs it
            widget.image_mode = mode;
            model.widgets.push_back(widget);
        }
        // A drawing beside them, rendered by the helper process of the program's folder.
        std::ofstream(sandbox_.work() / "img" / "teal.svg")
            << "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'><rect width='20' height='20' "
               "fill='#008080'/></svg>";
        HmiWidget drawing = model.widgets.back();
        drawing.id = 13;
        drawing.x = 710.0f;
        drawing.image_path = (sandbox_.work() / "img" / "teal.svg").string();
        drawing.image_mode = 1;
        model.widgets.push_back(drawing);
        std::string message;
        ASSERT_TRUE(SaveSessionProject(model, sandbox_.work() / "pictures.hmi", message)) << message;
    }

    struct Rgb {
        int r, g, b;
    };
    static Rgb Pixel(int x, int y) {
        int width = 0, height = 0;
        const std::vector<std::uint32_t> screen = display_->Screen(width, height);
        const std::uint32_t pixel =
            screen.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
        return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                static_cast<int>(pixel & 0xFF)};
    }
    static bool Yellow(Rgb c) { return c.r > 200 && c.g > 200 && c.b < 60; }
    // The band's thumbnail: its yellow left edge somewhere down the list's thumbnail column.
    static bool BandThumbnailShown() {
        for (int y = 250; y < 560; y += 4)
            if (Yellow(Pixel(76, y))) return true;
        return false;
    }
    static bool Blue(Rgb c) { return c.b > 200 && c.r < 60 && c.g < 60; }
};

TEST_F(PictureSession, RuntimePageShowsFitStretchAndFill) {
    SaveProject();
    running_ = sandbox_.Start({"--runtime", "--project", "pictures.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    // The pictures decode in the background: the page shows them once they are ready.
    ASSERT_TRUE(WaitUntil([] { return Yellow(Pixel(36, 296)); }, kProgramStepLimit)) << "the pictures were never shown";
    Screenshot("pictures-0-runtime");
    // Boxes at x 32, 262 and 492, y 196..396 on the screen.
    const Rgb above_fit = Pixel(132, 220);
    EXPECT_GT(above_fit.r + above_fit.g + above_fit.b, 600) << "fit leaves the box's top empty";
    EXPECT_TRUE(Yellow(Pixel(36, 296))) << "fit spans the width";
    EXPECT_TRUE(Yellow(Pixel(266, 200)) && Blue(Pixel(458, 392))) << "stretch fills the box";
    EXPECT_FALSE(Yellow(Pixel(496, 200)) || Blue(Pixel(688, 392))) << "fill shows the middle only";
    EXPECT_GT(Pixel(496, 200).b, 60);
    // The drawing shows once the helper has rendered it.
    const auto teal = [] {
        const Rgb c = Pixel(822, 296);
        return c.r < 40 && c.g > 100 && c.g < 160 && c.b > 100 && c.b < 160;
    };
    ASSERT_TRUE(WaitUntil(teal, kProgramStepLimit)) << "the drawing was never shown";
    Screenshot("pictures-0-runtime-svg");
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}

TEST_F(PictureSession, ResourcesWindowListsThePicturesWithThumbnails) {
    SaveProject();
    running_ = sandbox_.Start({"--project", "pictures.hmi"});
    const unsigned long window = display_->AwaitDrawnWindow(running_);
    ASSERT_NE(window, 0u) << sandbox_.output();
    ASSERT_TRUE(AwaitStillScreen());
    // "组件" / "图片资源库".
    ChooseMenuItem(168, 14, 190, 97);
    ASSERT_TRUE(WaitUntil(BandThumbnailShown, kProgramStepLimit)) << "the thumbnail shows the picture";
    Screenshot("pictures-1-resources");
    // "刷新图片" empties the cache at the next frame; the thumbnail comes back each time.
    for (int refresh = 0; refresh < 3; ++refresh) Click(238, 137);
    EXPECT_TRUE(WaitUntil(BandThumbnailShown, kProgramStepLimit)) << "the thumbnail did not come back";
    Screenshot("pictures-2-refreshed");
    EXPECT_EQ(CloseAndWait(window), 0) << sandbox_.output();
}

}  // namespace
