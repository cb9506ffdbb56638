#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "real_window_test.h"
#include "window/appearance_settings.h"
#include "window/font_file.h"
#include "window/sized_text.h"
#include "window/text_atlas.h"
#include "window/text_buckets.h"

namespace {

namespace fs = std::filesystem;

extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

const fs::path kReferences = fs::path(RIDIDOD_SOURCE_DIR) / "tests/window/text_references";
const fs::path kScreens = fs::path(RIDIDOD_BINARY_DIR) / "text_screens";

// An RGB picture of the window, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    int Gray(int x, int y) const {
        const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return (p[0] + p[1] + p[2]) / 3;
    }
};

Picture ReadPicture(const fs::path& file) {
    Picture picture;
    int channels = 0;
    stbi_uc* pixels = stbi_load(file.c_str(), &picture.width, &picture.height, &channels, 3);
    if (pixels == nullptr) return {};
    picture.rgb.assign(pixels, pixels + static_cast<std::size_t>(picture.width) * picture.height * 3);
    stbi_image_free(pixels);
    return picture;
}

void WritePicture(const Picture& picture, const fs::path& file) {
    fs::create_directories(file.parent_path());
    stbi_write_png(file.c_str(), picture.width, picture.height, 3, picture.rgb.data(), picture.width * 3);
}

// The share of pixels whose colour differs by more than a faint anti-aliasing step.
double DifferingShare(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height) return 1.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(a.rgb[i + c] - b.rgb[i + c]) > 40) {
                ++differing;
                break;
            }
    return static_cast<double>(differing) / (a.rgb.size() / 3);
}

// Of the inked pixels in a region (dark text on the light background), the share that is
// neither background nor full ink: the blur that enlarging small glyphs leaves at every edge.
double SoftEdgeShare(const Picture& picture, int x0, int y0, int x1, int y1) {
    int inked = 0;
    int soft = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int gray = picture.Gray(x, y);
            if (gray < 200) {
                ++inked;
                if (gray > 60) ++soft;
            }
        }
    return inked == 0 ? 1.0 : static_cast<double>(soft) / inked;
}

// Project texts drawn through the one text function into the real window, with the bake
// between frames as the workbench does it.
class SizedTextWindowTest : public RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        ASSERT_TRUE(font_loaded_);
        AppearanceSettings() = HmiAppearanceSettings{};
        atlas_ = std::make_unique<TextAtlas>(ReadFontFile(kInterfaceFontFile));
        atlas_->UseTextures(&device_.textures());
        SetTextAtlas(atlas_.get());
    }

    void TearDown() override {
        SetTextAtlas(nullptr);
        atlas_.reset();
        RealWindowTest::TearDown();
    }

    // One pass of a frame loop: the bake between frames, then the frame.
    void Frame(const std::function<void(ImDrawList&)>& draw) {
        atlas_->BakePending();
        device_.PollEvents();
        device_.BeginFrame();
        draw(*ImGui::GetBackgroundDrawList());
        device_.EndFrame();
    }

    static Picture Screen() {
        const std::vector<std::uint8_t> rgba = ReadPresentedFrame();
        Picture picture{kWidth, kHeight, {}};
        picture.rgb.reserve(rgba.size() / 4 * 3);
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            picture.rgb.insert(picture.rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        return picture;
    }

    // Compared with the reference this build made; RIDIDOD_WRITE_TEXT_REFERENCES=1 makes them anew.
    static void ExpectLikeReference(const Picture& screen, const std::string& name) {
        WritePicture(screen, kScreens / name);
        const fs::path reference = kReferences / name;
        if (const char* write = std::getenv("RIDIDOD_WRITE_TEXT_REFERENCES");
            write != nullptr && std::string(write) == "1")
            WritePicture(screen, reference);
        const Picture expected = ReadPicture(reference);
        ASSERT_FALSE(expected.rgb.empty()) << "no reference " << reference;
        EXPECT_LT(DifferingShare(screen, expected), 0.002) << "see " << (kScreens / name);
    }

    std::unique_ptr<TextAtlas> atlas_;
};

constexpr ImU32 kInk = IM_COL32(20, 30, 45, 255);

void DrawPage(ImDrawList& list) {
    DrawSizedText(list, ImVec2(20, 16), "报警确认 Alarm acknowledged 12 px", 12.0f, kInk);
    DrawSizedText(list, ImVec2(20, 50), "主泵运行 Pump 48", 48.0f, kInk);
    DrawSizedText(list, ImVec2(20, 130), "泵Ag", 160.0f, kInk);
    DrawSizedText(list, ImVec2(20, 330),
                  "每次覆盖保存前，先在工程旁的目录保留工程文件和受管图片资源。历史创建失败时不会覆盖原工程。", 24.0f,
                  kInk, 420.0f);
}

// The first frame draws the new characters from the interface font, enlarged and soft; from
// the second on they come from their own buckets: as sharp at 160 px as at 12.
TEST_F(SizedTextWindowTest, PageTextsAt12_48And160PixelsAreCrispFromTheSecondFrame) {
    Frame(DrawPage);
    const Picture first = Screen();
    ASSERT_TRUE(atlas_->HasPending());
    Frame(DrawPage);
    const Picture second = Screen();
    EXPECT_FALSE(atlas_->HasPending());
    for (const float size : {12.0f, 48.0f, 160.0f, 24.0f})
        EXPECT_NE(atlas_->Font(TextBucketFor(size)), nullptr) << size;
    WritePicture(first, kScreens / "page_first_frame.png");
    ExpectLikeReference(second, "page_12_48_160.png");

    const double soft_before = SoftEdgeShare(first, 20, 130, 520, 320);
    const double soft_after = SoftEdgeShare(second, 20, 130, 520, 320);
    EXPECT_LT(soft_after, soft_before * 0.7) << soft_before << " " << soft_after;
    // Every text has ink where it stands.
    EXPECT_LT(SoftEdgeShare(second, 20, 16, 400, 30), 1.0);
    EXPECT_LT(SoftEdgeShare(second, 20, 50, 500, 100), 1.0);
}

// A character the atlas did not hold, typed into a field, shows in the frame it arrives (from
// the interface font) and from its own bucket in the next.
TEST_F(SizedTextWindowTest, ATypedCharacterTheAtlasLackedAppearsWithinTwoFrames) {
    char buffer[64] = "";
    int frame = 0;
    int typed_in = -1;
    const ImWchar typed = 0x946B;  // 鑫
    const int bucket = TextBucketFor(64.0f);
    auto draw = [&](ImDrawList& list) {
        ImGui::SetNextWindowPos(ImVec2(20, 400));
        ImGui::Begin("input", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
        if (frame == 0) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##typed", buffer, sizeof buffer);
        ImGui::End();
        DrawSizedText(list, ImVec2(20, 20), std::string("值：") + buffer, 64.0f, kInk);
    };
    Frame(draw);
    Frame(draw);
    const std::string window = std::to_string(glfwGetX11Window(device_.window()));
    // Typing a character the keyboard map lacks makes xdotool map it for a moment; the window
    // may read the key after the map went back and lose it, so it is typed until it arrives.
    std::atomic<bool> arrived{false};
    std::thread typist([window, &arrived] {
        const std::string command = "xdotool windowfocus --sync " + window + " type '鑫' >/dev/null 2>&1";
        while (!arrived) {
            std::system(command.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (typed_in < 0 && std::chrono::steady_clock::now() < deadline) {
        ++frame;
        Frame(draw);
        if (std::string(buffer).find("鑫") != std::string::npos) {
            typed_in = frame;
            arrived = true;
            EXPECT_EQ(atlas_->Font(bucket)->FindGlyphNoFallback(typed), nullptr);
            EXPECT_TRUE(atlas_->HasPending());
        }
    }
    arrived = true;
    typist.join();
    ASSERT_GE(typed_in, 0) << "the typed character never arrived";
    Frame(draw);
    ASSERT_NE(atlas_->Font(bucket), nullptr);
    EXPECT_NE(atlas_->Font(bucket)->FindGlyphNoFallback(typed), nullptr);
    EXPECT_FALSE(atlas_->HasPending());
    ExpectLikeReference(Screen(), "typed_character.png");
}

}  // namespace
