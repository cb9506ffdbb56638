// Pictures on the real window's OpenGL textures, on a private Xvfb display, with a debug context
// whose callback hears every GL error: the workspace's "刷新图片" releasing and remaking the
// picture textures between frames, and a live vision image fed by the stand-in vision program.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime_hmi.h"
#include "app/vision_client.h"
#include "comm/device_session.h"
#include "display/display_state.h"
#include "display/hmi_image_cache.h"
#include "display/raster_decode.h"
#include "modbus/peer_process.h"
#include "model/records/enumerations.h"
#include "model/settings/settings_files.h"
#include "platform/ini_store.h"
#include "platform/regular_file_read.h"
#include "shell/workbench/workspace.h"
#include "support/counting_textures.h"
#include "support/temp_folder.h"
#include "support/vision_channels.h"
#include "vision/hmi_vision_client.h"
#include "vision/hmi_vision_link.h"
#include "window/real_window_test.h"

namespace {

// OpenGL hands back the pointer given at installation as const void*, so the const is cast away to
// reach the fixture's vector. Messages of other types, such as performance hints, are dropped and
// cannot fail a test.
void APIENTRY HearGlMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message, const void* heard) {
    if (type == GL_DEBUG_TYPE_ERROR)
        static_cast<std::vector<std::string>*>(const_cast<void*>(heard))->push_back(message);
}

class GlPictureTest : public RealWindowTest {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the flag is already set when the
    // base SetUp runs.
    GlPictureTest() { debug_context_ = true; }

    // Prepares the window, then proves that the error callback works by provoking an error on
    // purpose. Without that proof an empty gl_errors at the end of a test would mean nothing.
    void SetUp() override {
        RealWindowTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. This check stops here
        // as well, before any GL call is made without a usable context.
        ASSERT_FALSE(HasFatalFailure());
        GLint flags = 0;
        glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
        ASSERT_NE(flags & GL_CONTEXT_FLAG_DEBUG_BIT, 0) << "not a debug context";
        // The function is looked up by name at run time, which GLFW allows only while a context is
        // current; a null result means the driver does not offer it.
        const auto install =
            reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(glfwGetProcAddress("glDebugMessageCallback"));
        ASSERT_NE(install, nullptr);
        glEnable(GL_DEBUG_OUTPUT);
        // Synchronous output runs the callback inside the GL call that caused the message, on the
        // same thread. gl_errors therefore needs no lock and is complete as soon as a call
        // returns, as the probe below relies on.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        install(HearGlMessage, &gl_errors);
        // The callback hears the use of a texture name that was never made.
        glBindTexture(GL_TEXTURE_2D, 0x7fff0000u);
        glBindTexture(GL_TEXTURE_2D, 0);
        ASSERT_FALSE(gl_errors.empty()) << "the debug callback hears nothing";
        // The probe's error is also kept in GL's own error state, apart from the callback. It is
        // drained here, or the glGetError check at the end of the refresh test could report it.
        while (glGetError() != GL_NO_ERROR) {
        }
        gl_errors.clear();
    }

    // Holds the messages heard since the end of SetUp; the tests expect it to stay empty.
    std::vector<std::string> gl_errors;
    TempFolder folder{"gl-pictures"};
};

// Each frame as the workbench draws it in the editor: the workspace, which serves a refresh
// request at its start, then the renderer.
TEST_F(GlPictureTest, RefreshingPicturesNeverUsesAReleasedTexture) {
    const std::vector<std::string> pictures = {"a.png", "b.jpg", "c.bmp"};
    const std::vector<std::string> colours = {"#2060c0", "#c06020", "green"};
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string command =
            "convert -size 64x48 xc:'" + colours[i] + "' '" + (folder.path() / pictures[i]).string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::ofstream(folder.path() / "d.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\"><rect width=\"32\" height=\"32\" "
           "fill=\"#8040a0\"/></svg>";

    CountingTextures textures(device_.textures());
    HmiImageCache cache(textures, hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER));
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    // The project file itself is not written here. Its path supplies the folder for the bare
    // picture names used below.
    hmi.SetProjectFile(folder.path() / "line.hmi");
    // The callbacks refer to the cache, which is declared before hmi and so is destroyed after it.
    // The last one empties the cache when a refresh is served.
    hmi.InstallHostCallbacks([&](const std::filesystem::path& path) { return cache.Load(path); }, {},
                             [&] { cache.Clear(); });
    int x = 40;
    for (const char* reference : {"a.png", "b.jpg", "c.bmp", "d.svg", "missing.png"}) {
        HmiWidget picture;
        picture.id = hmi.next_widget_id++;
        picture.page_id = hmi.current_page_id;
        picture.type = kHmiWidgetImage;
        picture.image_path = reference;
        picture.x = static_cast<float>(x);
        picture.y = 60.0f;
        picture.width = picture.height = 70.0f;
        hmi.widgets.push_back(picture);
        x += 80;
    }
    hmi.display_state->image_resources_open = true;
    WorkspaceState state;
    bool devices_open = false, tags_open = false, modified = false;
    WorkspaceFrame frame;
    frame.devices_open = &devices_open;
    frame.tags_open = &tags_open;
    frame.modified = &modified;
    // LoadsRunning is called in each frame for its effect on pending loads; its result is not
    // used. The refresh request set between two calls is served by the next DrawWorkspace.
    const auto draw = [&] {
        device_.PollEvents();
        device_.BeginFrame();
        DrawWorkspace(hmi, state, frame);
        cache.LoadsRunning();
        device_.EndFrame();
    };

    // The pictures arrive in later frames: their pixels are made in the background.
    for (int i = 0; i < 3 || textures.alive.size() < 4; ++i) draw();
    ASSERT_EQ(textures.alive.size(), 4u) << "four pictures load, the missing one does not";
    // The count after the first loading is the unit for the rounds below. With first at 4, round 1
    // waits for 8 textures made and round 5 for 24.
    const int first = textures.made;
    for (int refresh = 1; refresh <= 5; ++refresh) {
        hmi.display_state->image_cache_refresh_requested = true;  // what "刷新图片" does
        // Draws at least three frames and goes on until the round's textures are made. The exact
        // comparison below then fails if a picture was loaded more than once in the round.
        for (int i = 0; i < 3 || textures.made < first * (refresh + 1); ++i) draw();
        // If the old textures were kept, eight would be alive after the first round instead of
        // four.
        EXPECT_EQ(textures.alive.size(), 4u) << "the textures before the refresh are released";
        EXPECT_EQ(textures.made, first * (refresh + 1)) << "each picture is loaded once again";
    }
    // The message after the check is evaluated only on failure, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(gl_errors.empty()) << gl_errors.front();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A picture larger than a frame's share is sent in bands of rows over several frames, a texture
// each; together they hold every pixel, each row where one whole upload would put it.
TEST_F(GlPictureTest, ALargePictureSentInBandsHoldsEveryPixel) {
    const auto file = folder.path() / "noise.png";
    const std::string command = "convert -size 1024x4096 xc: +noise Random -depth 8 '" + file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    CountingTextures textures(device_.textures());
    HmiImageCache cache(textures, hmi_svg::BoundedSvgRendering(SVG_RENDER_HELPER));
    HmiImage image = cache.Load(file);
    // Loading is polled: the same file is asked for again until the error is no longer the loading
    // message. A real failure also ends the loop and is then reported by the texture assertion.
    while (image.error == HmiImageCache::kLoadingMessage) {
        cache.LoadsRunning();
        image = cache.Load(file);
        std::this_thread::yield();
    }
    ASSERT_NE(image.texture, nullptr) << image.error;
    // A row takes 1024 * 4 = 4096 bytes, so 2 MiB hold 512 rows and 4096 rows need at least 8
    // bands.
    ASSERT_GE(image.bands.size(), 8u) << "16 MiB in bands of at most 2 MiB";

    // The reference is decoded straight from the same file, without the cache or any texture in
    // between.
    const hmi_svg::RgbaImage expected = DecodeRaster(hmi::platform::ReadRegularFile(file, 32u << 20).bytes, 16u << 20);
    std::vector<std::uint8_t> held;
    for (const HmiImageBand& band : image.bands) {
        // glGetTexImage writes the whole texture, so the buffer must hold all of the band's rows
        // at four bytes a pixel.
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(band.rows) * 1024 * 4);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(band.texture)));
        // Rows are read back without padding, so the joined bands can be compared byte for byte
        // with the decoded pixels.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        // Bands are joined in the order of image.bands, so a band in the wrong place fails the
        // comparison just as a wrong pixel does.
        held.insert(held.end(), rows.begin(), rows.end());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_TRUE(held == expected.pixels);
    EXPECT_TRUE(gl_errors.empty()) << gl_errors.front();
}

// The stand-in vision program publishes a 4 x 3 preview of one operator every 50 ms; the frame
// loop ticks the link before each frame and draws the live image until a hundred snapshots came,
// however long a loaded machine takes for them.
TEST_F(GlPictureTest, LiveImageAtTwentyFramesASecondKeepsOneTexture) {
    const std::string key = HmiVisionLink::ChannelKey(folder.path().string());
    std::filesystem::create_directories(SettingsFilePath(folder.path()).parent_path());
    ASSERT_TRUE(
        hmi::platform::WriteIniString(SettingsFilePath(folder.path()), "Vision", "Directory", folder.path().string()));
    PeerProcess vision({FAKE_VISION_PROGRAM, key, "normal", "50"});
    ASSERT_EQ(vision.readLine(5000), "READY");

    CountingTextures textures(device_.textures());
    RuntimeHmi hmi(hmi::CreateDeviceSession);
    hmi.bound_vision_project = "线体A";
    std::set<ImTextureID> shown;
    int drawn = 0;
    {
        // The client lives in this inner block so that it is destroyed before the check that no
        // texture is left alive.
        const std::unique_ptr<HmiVisionClient> client_owner =
            MakeVisionClient(hmi, "/nonexistent", folder.path(), textures);
        HmiVisionClient& client = *client_owner;
        // At one snapshot every 50 ms, a hundred need about five seconds. The two minutes only
        // bound the loop if the snapshots stop.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (textures.updated < 100 && std::chrono::steady_clock::now() < end) {
            client.Tick(true);
            device_.PollEvents();
            device_.BeginFrame();
            const HmiImage image = hmi.display_state->vision_image(1, 2);
            // Until a first snapshot has arrived there may be no texture, and the frame is then
            // drawn without the window.
            if (image.texture != nullptr) {
                shown.insert(image.texture);
                ImGui::SetNextWindowPos(ImVec2(100, 100));
                ImGui::Begin("live", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
                ImGui::Image(image.texture, ImVec2(160, 120));
                ImGui::End();
            }
            // Only frames that EndFrame reports as drawn are counted, which the comparison with
            // the updates below depends on.
            drawn += device_.EndFrame() ? 1 : 0;
        }
        // One texture made and at least a hundred updates together show that new snapshots
        // overwrite the same texture.
        EXPECT_EQ(textures.made, 1) << "no texture is made after the first";
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_GE(textures.updated, 100) << "the snapshots stopped reaching the screen";
        // Each pass ticks once and ends one frame, so the updates could overtake the drawn frames
        // only if a tick overwrote more than once or a frame was not drawn.
        EXPECT_GE(drawn, textures.updated) << "every overwritten picture is drawn";
        RecordProperty("updates", textures.updated);
        RecordProperty("frames_drawn", drawn);
    }
    EXPECT_TRUE(textures.alive.empty()) << "the link releases its texture";
    EXPECT_TRUE(gl_errors.empty()) << gl_errors.front();
    RemoveVisionChannels(key);
}

}  // namespace
