#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "model/logging/hmi_logger.h"
#include "real_window_test.h"
#include "support/scoped_current_folder.h"
#include "support/wait_until.h"
#include "temp_folder.h"
#include "window/appearance_settings.h"
#include "window/file_dialogs.h"
#include "window/frame_damage.h"
#include "window/graphics_device.h"
#include "window/interface_font.h"
#include "window/message_box.h"
#include "window/modal_loop.h"
#include "window/theme_colors.h"
#include "window/theme_style.h"
#include "x11_close_request.h"
#include "x11_refused_request.h"
#include "xvfb_fixture.h"

namespace {

namespace fs = std::filesystem;

// From the window library's X11 interface (its header drags Xlib's macros in).
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

struct Pixel {
    int r, g, b;
};

// Tests of the real window on a private virtual display.
class GraphicsDeviceTest : public RealWindowTest {
protected:
    // One frame with the theme: a panel at (100, 100) of 300 x 200 with a text and a button,
    // and, when given, an image at (500, 300) of 64 x 64.
    bool DrawFrame(ImTextureID image = nullptr, const char* text = "通信诊断 Modbus") {
        device_.PollEvents();
        ApplyThemeStyle();
        device_.BeginFrame();
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("面板");
        ImGui::TextUnformatted(text);
        ImGui::Button("启动通信");
        ImGui::End();
        if (image != nullptr) {
            ImGui::SetNextWindowPos(ImVec2(500, 300));
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
            ImGui::Begin("image", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
            ImGui::Image(image, ImVec2(64, 64));
            ImGui::End();
            ImGui::PopStyleVar();
        }
        return device_.EndFrame();
    }

    // The frame just presented, rows from the top.
    static std::vector<Pixel> ReadFrontBuffer() {
        const std::vector<std::uint8_t> raw = ReadPresentedFrame();
        std::vector<Pixel> pixels(static_cast<std::size_t>(kWidth) * kHeight);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = {raw[i * 4], raw[i * 4 + 1], raw[i * 4 + 2]};
        return pixels;
    }

    // Frames until one is drawn, for at most two seconds (window events arrive asynchronously).
    bool WaitUntilDrawn() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end) {
            if (DrawFrame(nullptr, "通信诊断 Modbus 在线")) return true;
        }
        return false;
    }

    // The GUI library samples key states once a frame, so a key is held for a few frames.
    static std::string Press(const std::string& key) { return "keydown " + key + " sleep 0.1 keyup " + key; }

    static Pixel At(const std::vector<Pixel>& pixels, int x, int y) {
        return pixels[static_cast<std::size_t>(y) * kWidth + x];
    }

    static void ExpectPixel(const Pixel& actual, const ImVec4& expected) {
        EXPECT_NEAR(actual.r, expected.x * 255.0f, 1.5);
        EXPECT_NEAR(actual.g, expected.y * 255.0f, 1.5);
        EXPECT_NEAR(actual.b, expected.z * 255.0f, 1.5);
    }

    std::string WindowId() const { return std::to_string(glfwGetX11Window(device_.window())); }

    // Keys typed into the window by xdotool, from another thread, once the box has had time to
    // appear.
    std::thread TypeLater(const std::vector<std::string>& steps) {
        std::string command = "sleep 1; xdotool windowfocus --sync " + WindowId();
        for (const std::string& step : steps) command += "; xdotool " + step;
        command = "(" + command + ") >/dev/null 2>&1";
        return std::thread([command] { std::system(command.c_str()); });
    }

    // One key pressed again and again until the box answered, so that a slow start of the box
    // on a busy machine cannot lose the only press.
    class KeyRepeater {
    public:
        KeyRepeater(const std::string& window, const std::string& press)
            : thread_([this, command = "xdotool windowfocus --sync " + window + " " + press + " >/dev/null 2>&1"] {
                  while (!answered_) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(300));
                      if (!answered_) std::system(command.c_str());
                  }
              }) {}
        ~KeyRepeater() {
            answered_ = true;
            thread_.join();
        }

    private:
        std::atomic<bool> answered_{false};
        std::thread thread_;
    };

    // A stuck modal loop fails the test instead of hanging it.
    class Watchdog {
    public:
        Watchdog()
            : thread_([this] {
                  for (int tick = 0; tick < 200 && !done_; ++tick)
                      std::this_thread::sleep_for(std::chrono::milliseconds(100));
                  if (!done_) {
                      std::fprintf(stderr, "modal loop did not return within 20 s\n");
                      std::_Exit(3);
                  }
              }) {}
        ~Watchdog() {
            done_ = true;
            thread_.join();
        }

    private:
        std::atomic<bool> done_{false};
        std::thread thread_;
    };
};

TEST(GraphicsDeviceWithoutDisplay, CreateFailsWithAReason) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    GraphicsDevice device;
    EXPECT_FALSE(device.Create(WindowOptions{"Varodir · HMI工作台", "AI.Rididod.Editor", {}, false}));
    EXPECT_NE(device.error().find("no OpenGL 3.3 graphics device"), std::string::npos) << device.error();
    if (display != nullptr) ::setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(GraphicsDeviceTest, WindowCarriesTitleAndClass) {
    EXPECT_TRUE(font_loaded_);
    const std::string found = CommandOutput("xdotool search --class '^AI\\.Rididod\\.Editor$'");
    EXPECT_EQ(found, WindowId());
    EXPECT_EQ(CommandOutput("xdotool getwindowname " + WindowId()), "Varodir · HMI工作台");
}

TEST_F(GraphicsDeviceTest, ThemedFrameIsDrawnOverTheApplicationBackground) {
    AppearanceSettings() = HmiAppearanceSettings{1, false, 0xFFF6F1EDu, 1.0f};
    DrawFrame();
    DrawFrame();
    const std::vector<Pixel> pixels = ReadFrontBuffer();
    ExpectPixel(At(pixels, 20, 20), AppBackgroundColor());
    ExpectPixel(At(pixels, 700, 550), AppBackgroundColor());
    ExpectPixel(At(pixels, 250, 280), BuildThemeStyle().Colors[ImGuiCol_WindowBg]);
    std::set<int> colours;
    for (int y = 100; y < 300; ++y)
        for (int x = 100; x < 400; ++x) {
            const Pixel p = At(pixels, x, y);
            colours.insert(p.r << 16 | p.g << 8 | p.b);
        }
    EXPECT_GT(colours.size(), 10u) << "the panel's text and button are missing";

    AppearanceSettings() = HmiAppearanceSettings{0, true, IM_COL32(200, 30, 40, 255), 1.0f};
    DrawFrame();
    ExpectPixel(At(ReadFrontBuffer(), 20, 20), ImVec4(200 / 255.0f, 30 / 255.0f, 40 / 255.0f, 1));
}

// The interface font's atlas, with the full Chinese range, lives on only as one byte of coverage
// a pixel in its texture: no four-byte copy, no pixels or font file bytes in the atlas. Its
// texts draw in the text colour as before.
TEST_F(GraphicsDeviceTest, InterfaceFontIsKeptAsOneByteOfCoverageOnly) {
    ASSERT_TRUE(font_loaded_);
    const ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
    EXPECT_EQ(fonts.TexPixelsAlpha8, nullptr);
    EXPECT_EQ(fonts.TexPixelsRGBA32, nullptr);
    EXPECT_TRUE(fonts.ConfigData.empty());
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(fonts.TexID)));
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    EXPECT_EQ(format, GL_R8);

    DrawFrame();
    DrawFrame();
    const std::vector<Pixel> pixels = ReadFrontBuffer();
    const ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
    int text_pixels = 0;
    for (int y = 100; y < 300; ++y)
        for (int x = 100; x < 400; ++x) {
            const Pixel p = At(pixels, x, y);
            if (std::abs(p.r - text.x * 255.0f) < 2.0f && std::abs(p.g - text.y * 255.0f) < 2.0f &&
                std::abs(p.b - text.z * 255.0f) < 2.0f)
                ++text_pixels;
        }
    EXPECT_GT(text_pixels, 50) << "the panel's texts are not drawn in the text colour";
}

// A quiet window costs nothing to show: a frame that draws the picture already on the screen
// is not drawn again, unless the window was resized (or exposed) meanwhile.
TEST_F(GraphicsDeviceTest, OnlyAFrameWithANewPictureIsDrawn) {
    DrawFrame();
    DrawFrame();
    EXPECT_FALSE(DrawFrame());
    EXPECT_FALSE(DrawFrame());
    EXPECT_TRUE(DrawFrame(nullptr, "通信诊断 Modbus 在线"));
    EXPECT_FALSE(DrawFrame(nullptr, "通信诊断 Modbus 在线"));
    const ImVec4 panel = BuildThemeStyle().Colors[ImGuiCol_WindowBg];
    ExpectPixel(At(ReadFrontBuffer(), 250, 280), panel);

    glfwSetWindowSize(device_.window(), kWidth, kHeight - 40);
    glfwSetWindowSize(device_.window(), kWidth, kHeight);
    EXPECT_TRUE(WaitUntilDrawn());
    EXPECT_FALSE(DrawFrame(nullptr, "通信诊断 Modbus 在线"));
}

// The window library leaves the display server's errors to handlers that end the process: the
// window's own log the error and show the next frame whole.
TEST_F(GraphicsDeviceTest, ARefusedRequestIsLoggedAndTheNextFrameIsDrawnWhole) {
    DrawFrame();
    DrawFrame();
    EXPECT_FALSE(DrawFrame());
    HmiLogger::Instance().ClearRecent();
    ASSERT_TRUE(SendRefusedRequest());
    std::string logged;
    for (const std::string& line : HmiLogger::Instance().Recent()) logged += line + "\n";
    EXPECT_NE(logged.find("[HMI-Window] display server refused a request: BadWindow"), std::string::npos) << logged;
    EXPECT_TRUE(DrawFrame()) << "the unchanged picture is drawn again";
    EXPECT_FALSE(DrawFrame());
    EXPECT_FALSE(device_.DisplayLost());
}

// A frame that changes one text draws again only whole tiles around it, over the picture kept
// from the frame before, and those as drawing everything would.
TEST_F(GraphicsDeviceTest, AChangedTextIsDrawnAgainAloneAndAsADrawingOfEverythingWould) {
    DrawFrame();
    DrawFrame();
    const std::vector<Pixel> before = ReadFrontBuffer();
    // Magenta over the whole kept picture shows which pixels the next frame draws.
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(DrawFrame(nullptr, "通信诊断 Modbus 在线"));
    const std::vector<Pixel> partial = ReadFrontBuffer();
    device_.set_present_every_frame(true);
    ASSERT_TRUE(DrawFrame(nullptr, "通信诊断 Modbus 在线"));
    device_.set_present_every_frame(false);
    const std::vector<Pixel> whole = ReadFrontBuffer();

    const auto magenta = [](const Pixel& p) { return p.r == 255 && p.g == 0 && p.b == 255; };
    const auto same = [](const Pixel& a, const Pixel& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    const int tile = FrameDamage::kTile;
    int drawn_tiles = 0;
    int kept_tiles = 0;
    for (int top = 0; top < kHeight; top += tile) {
        for (int left = 0; left < kWidth; left += tile) {
            int kept = 0;
            int pixels = 0;
            for (int y = top; y < std::min(top + tile, kHeight); ++y) {
                for (int x = left; x < std::min(left + tile, kWidth); ++x) {
                    ++pixels;
                    const Pixel p = At(partial, x, y);
                    if (magenta(p)) {
                        ++kept;
                        EXPECT_TRUE(same(At(before, x, y), At(whole, x, y))) << "changed, not drawn: " << x << "," << y;
                    } else {
                        EXPECT_TRUE(same(p, At(whole, x, y))) << "drawn otherwise: " << x << "," << y;
                    }
                }
            }
            ASSERT_TRUE(kept == 0 || kept == pixels) << "tile at " << left << "," << top << " drawn in part";
            (kept == 0 ? drawn_tiles : kept_tiles) += 1;
        }
    }
    EXPECT_GT(drawn_tiles, 0);
    EXPECT_GT(kept_tiles, 10 * drawn_tiles);
}

TEST_F(GraphicsDeviceTest, TexturesFromPixelsAreDrawnAndRedrawnWhenUpdated) {
    std::vector<std::uint8_t> green(8 * 8 * 4);
    for (std::size_t i = 0; i < green.size(); i += 4) {
        green[i] = 20;
        green[i + 1] = 210;
        green[i + 2] = 90;
        green[i + 3] = 255;
    }
    const hmi::platform::TextureResult made = device_.textures().CreateTexture(green.data(), 8, 8);
    ASSERT_NE(made.texture, nullptr) << made.error;
    // A window that sizes itself to its content shows from its second frame on.
    DrawFrame(made.texture);
    DrawFrame(made.texture);
    ExpectPixel(At(ReadFrontBuffer(), 532, 332), ImVec4(20 / 255.0f, 210 / 255.0f, 90 / 255.0f, 1));

    // New pixels written into the same texture are a new picture, though the draw data are not.
    EXPECT_FALSE(DrawFrame(made.texture));
    std::vector<std::uint8_t> red(green.size());
    for (std::size_t i = 0; i < red.size(); i += 4) {
        red[i] = 220;
        red[i + 3] = 255;
    }
    ASSERT_TRUE(device_.textures().UpdateTexture(made.texture, red.data(), 8, 8));
    EXPECT_TRUE(DrawFrame(made.texture));
    ExpectPixel(At(ReadFrontBuffer(), 532, 332), ImVec4(220 / 255.0f, 0, 0, 1));
    EXPECT_FALSE(DrawFrame(made.texture));

    const auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(made.texture));
    EXPECT_TRUE(glIsTexture(name));
    device_.textures().ReleaseTexture(made.texture);
    EXPECT_FALSE(glIsTexture(name));

    const hmi::platform::TextureResult empty = device_.textures().CreateTexture(green.data(), 0, 8);
    EXPECT_EQ(empty.texture, nullptr);
    EXPECT_FALSE(empty.error.empty());
    hmi::platform::TextureResult elsewhere;
    std::thread([&] { elsewhere = device_.textures().CreateTexture(green.data(), 8, 8); }).join();
    EXPECT_EQ(elsewhere.texture, nullptr);
    EXPECT_NE(elsewhere.error.find("GUI thread"), std::string::npos);
}

TEST_F(GraphicsDeviceTest, CloseRequestIsHandedToTheCallerAndTheWindowStays) {
    DrawFrame();
    EXPECT_FALSE(device_.TakeCloseRequest());

    ASSERT_TRUE(SendWindowCloseRequest(glfwGetX11Window(device_.window())));

    bool requested = false;
    for (int frame = 0; frame < 100 && !requested; ++frame) {
        DrawFrame();
        requested = device_.TakeCloseRequest();
    }
    EXPECT_TRUE(requested);
    EXPECT_FALSE(device_.TakeCloseRequest());
    EXPECT_FALSE(glfwWindowShouldClose(device_.window()));
    DrawFrame();
    EXPECT_EQ(glfwGetWindowAttrib(device_.window(), GLFW_VISIBLE), GLFW_TRUE);
    EXPECT_EQ(CommandOutput("xdotool search --class '^AI\\.Rididod\\.Editor$'"), WindowId());
}

TEST_F(GraphicsDeviceTest, NormalRectFollowsMovesAndResizes) {
    DrawFrame();
    EXPECT_FALSE(device_.IsIconified());
    glfwSetWindowSize(device_.window(), 640, 480);
    glfwSetWindowPos(device_.window(), 30, 40);
    WindowRect rect;
    for (int frame = 0; frame < 100; ++frame) {
        DrawFrame();
        rect = device_.NormalRect();
        if (rect.width == 640 && rect.height == 480 && rect.x == 30 && rect.y == 40) break;
    }
    EXPECT_EQ(rect.width, 640);
    EXPECT_EQ(rect.height, 480);
    EXPECT_EQ(rect.x, 30);
    EXPECT_EQ(rect.y, 40);
    // The size a frame gives the GUI context, asked before any frame (a start's rehearsal).
    EXPECT_EQ(device_.WindowSize().x, 640.0f);
    EXPECT_EQ(device_.WindowSize().y, 480.0f);
}

TEST_F(GraphicsDeviceTest, ModalBoxesDoNotNest) {
    DrawFrame();
    MessageBoxAnswer inner = MessageBoxAnswer::ok;
    fs::path inner_path = "unchanged";
    int frames = 0;
    const bool shown = RunModalLoop(device_, [&] {
        inner = ShowMessageBox(device_, {"?", "嵌套", MessageBoxButtons::yes_no_cancel, MessageBoxIcon::question, 0});
        inner_path = ChooseFile(device_, false, false, false);
        return ++frames == 2;
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(inner, MessageBoxAnswer::cancel);
    EXPECT_EQ(inner_path, fs::path());
}

// A box's own loop stops the main context's frames: the owner hears of it before the first
// frame of the box (a held button there is let go), once per box, not for a nested call.
TEST_F(GraphicsDeviceTest, AModalLoopTellsTheOwnerBeforeItsFirstFrame) {
    DrawFrame();
    int told = 0;
    int told_at_first_frame = -1;
    device_.SetModalLoopStart([&] { ++told; });
    int frames = 0;
    RunModalLoop(device_, [&] {
        if (frames == 0) told_at_first_frame = told;
        RunModalLoop(device_, [] { return true; });
        return ++frames == 2;
    });
    device_.SetModalLoopStart({});
    EXPECT_EQ(told_at_first_frame, 1);
    EXPECT_EQ(told, 1);
}

TEST_F(GraphicsDeviceTest, ACloseRequestWhileABoxIsOpenWaitsForTheCaller) {
    DrawFrame();
    Watchdog watchdog;
    using Clock = std::chrono::steady_clock;
    Clock::time_point sent;
    bool sent_ok = false;
    // The box stays up well past the request's arrival, as a user reading it would.
    RunModalLoop(device_, [&] {
        if (!sent_ok) {
            sent_ok = SendWindowCloseRequest(glfwGetX11Window(device_.window()));
            sent = Clock::now();
            return !sent_ok;
        }
        return Clock::now() - sent > std::chrono::milliseconds(500);
    });
    ASSERT_TRUE(sent_ok);
    EXPECT_TRUE(device_.TakeCloseRequest()) << "the request made while the box was open is kept for the frame loop";
    EXPECT_FALSE(device_.TakeCloseRequest());
}

// A busy machine may build no frame between a key's press and its release: the next frame still
// sees the key pressed once, with its modifier, and the one after sees it up.
TEST_F(GraphicsDeviceTest, AKeyTappedBetweenTwoFramesIsSeenByTheNextFrame) {
    DrawFrame();
    CommandOutput("xdotool windowfocus --sync " + WindowId() + " key --delay 0 ctrl+s");
    // The cursor query is a round trip: whatever the display sent before its answer is queued.
    const auto poll_all = [&] {
        double x = 0, y = 0;
        glfwGetCursorPos(device_.window(), &x, &y);
        device_.PollEvents();
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            poll_all();
            return device_.TakeKeyOrButtonEvents();
        },
        std::chrono::seconds(20)))
        << "the key never arrived";
    poll_all();
    EXPECT_EQ(glfwGetKey(device_.window(), GLFW_KEY_S), GLFW_RELEASE) << "released before the frame";

    device_.BeginFrame();
    EXPECT_TRUE(ImGui::IsKeyPressed(GLFW_KEY_S, false));
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    device_.EndFrame();
    device_.PollEvents();
    device_.BeginFrame();
    EXPECT_FALSE(ImGui::IsKeyDown(GLFW_KEY_S));
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
    device_.EndFrame();
}

TEST_F(GraphicsDeviceTest, MessageBoxAnswersSynchronouslyFromTheKeyboard) {
    DrawFrame();
    Watchdog watchdog;
    struct Case {
        const char* keys;
        MessageBoxButtons buttons;
        int default_button;
        MessageBoxAnswer answer;
    };
    const Case cases[] = {
        {"n", MessageBoxButtons::yes_no_cancel, 0, MessageBoxAnswer::no},
        {"Escape", MessageBoxButtons::yes_no_cancel, 0, MessageBoxAnswer::cancel},
        {"Return", MessageBoxButtons::yes_no, 1, MessageBoxAnswer::no},
        {"Return", MessageBoxButtons::yes_no_cancel, 0, MessageBoxAnswer::yes},
        {"y", MessageBoxButtons::yes_no, 1, MessageBoxAnswer::yes},
        {"Escape", MessageBoxButtons::ok, 0, MessageBoxAnswer::ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        KeyRepeater typist(WindowId(), Press(c.keys));
        // The caller is in the middle of its own frame, as a menu command would be.
        ApplyThemeStyle();
        device_.BeginFrame();
        ImGui::Begin("菜单");
        const MessageBoxAnswer answer = ShowMessageBox(
            device_, {"工程已修改，是否保存？", "保存修改", c.buttons, MessageBoxIcon::question, c.default_button});
        ImGui::Button("继续");
        ImGui::End();
        device_.EndFrame();
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(GraphicsDeviceTest, FileChooserSavesTypedNamesWithExtensionAndAsksBeforeReplacing) {
    NamedTestFolder temp;
    const ScopedCurrentFolder in_temp(temp.path());
    temp.Touch("line.hmi");
    DrawFrame();
    Watchdog watchdog;

    std::thread typist = TypeLater({"type --delay 30 plant", Press("Return")});
    EXPECT_EQ(ChooseFile(device_, true, false, false), temp.path() / "plant.hmi");
    typist.join();

    typist = TypeLater({"type --delay 30 line", Press("Return"), "sleep 0.3", Press("y")});
    EXPECT_EQ(ChooseFile(device_, true, false, false), temp.path() / "line.hmi");
    typist.join();

    typist = TypeLater({"type --delay 30 export", Press("Escape")});
    EXPECT_EQ(ChooseFile(device_, true, false, true), fs::path());
    typist.join();

    typist = TypeLater({Press("Escape")});
    EXPECT_EQ(ChooseFolder(device_), fs::path());
    typist.join();
}

TEST_F(GraphicsDeviceTest, ChoosersOpenAnExistingFileAndPickAFolder) {
    NamedTestFolder temp;
    const ScopedCurrentFolder in_temp(temp.path());
    temp.Touch("line.hmi");
    DrawFrame();
    Watchdog watchdog;

    // A name without its extension opens the project file; a missing one is refused and the
    // chooser stays until it is cancelled.
    std::thread typist = TypeLater({"type --delay 30 line", Press("Return")});
    EXPECT_EQ(ChooseFile(device_, false, false, false), temp.path() / "line.hmi");
    typist.join();

    typist = TypeLater({"type --delay 30 missing", Press("Return"), "sleep 0.5", Press("Escape")});
    EXPECT_EQ(ChooseFile(device_, false, false, false), fs::path());
    typist.join();

    // With no folder selected, "选择文件夹" picks the one shown. The chooser is 760 x 540 in the
    // middle of the window; its buttons are the footer's last row, about 30 to 58 pixels above
    // its bottom edge at y 570, the accept button first from the left.
    typist = TypeLater({"mousemove --window " + WindowId() + " 80 526 click 1"});
    EXPECT_EQ(ChooseFolder(device_), temp.path());
    typist.join();
}

}  // namespace
