#include <gtest/gtest.h>

#include <imgui.h>

#include <filesystem>
#include <string>

#include "app/app_test_support.h"
#include "support/draw_capture.h"

namespace {

class DrawImageTest : public DrawCaptureTest {
protected:
    void SetUp() override
    {
        DrawCaptureTest::SetUp();
        hmi = MakeHmi();
        hmi->project_path = "/line1/project.hmi";
        hmi->load_image = [this](const std::filesystem::path& path) {
            loaded = path;
            if (path.filename() == "wide.png")
                return HmiImage{reinterpret_cast<void*>(0x77), 400, 100, ""};
            return HmiImage{nullptr, 0, 0, "图片不存在或无法访问"};
        };
    }
    void TearDown() override
    {
        hmi.reset();
        DrawCaptureTest::TearDown();
    }

    // The vertices of the one picture drawn into 200x200 at (100, 100).
    std::vector<ImDrawVert> Draw(const std::string& reference, int mode)
    {
        BeginCapture();
        hmi->DrawImage(reference, mode, ImVec2(100.0f, 100.0f), ImVec2(300.0f, 300.0f), true);
        return EndCapture();
    }

    std::unique_ptr<RuntimeHmi> hmi;
    std::filesystem::path loaded;
};

TEST_F(DrawImageTest, FitsStretchesAndFillsTheBox)
{
    const std::uint32_t white = 0xFFFFFFFFu;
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

TEST_F(DrawImageTest, FailuresShowTheOutlineAndTheReason)
{
    const std::vector<ImDrawVert> missing = Draw("img/missing.png", 0);
    const Bounds outline = BoundsOf(missing, 0xFF4173BEu);
    EXPECT_NEAR(outline.min.x, 100.0f, 0.5f);
    EXPECT_NEAR(outline.max.y, 300.0f, 0.5f);
    EXPECT_GT(CountColor(missing, 0xFF6EB4F0u), 0) << "the reason is written";

    EXPECT_EQ(hmi->ResolveImage("").error, "未选择图片");
    EXPECT_NE(hmi->ResolveImage("D:\\pics\\a.png").error.find("Windows"), std::string::npos);
    BeginCapture();
    hmi->DrawImage("img/missing.png", 0, ImVec2(0.0f, 0.0f), ImVec2(50.0f, 50.0f), false);
    EXPECT_TRUE(EndCapture().empty()) << "no placeholder unless asked";
    hmi->load_image = nullptr;
    EXPECT_EQ(hmi->ResolveImage("img/wide.png").error, "未连接图像服务");
}

}  // namespace
